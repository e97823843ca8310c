// Splitting and joining paths, by tables: roots, both separators on Windows, and a double-byte
// character of code page 932 (the tests' ANSI code page under Wine) whose trail byte is 0x5C.
#include "vostrane/os/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = vostrane::fs;

namespace {

#ifdef _WIN32
// 表 in code page 932: lead byte 0x95, trail byte 0x5C, the byte of '\'.
const std::string kHyo = "\x95\x5c";
#endif

struct SplitCase {
    std::string path;
    std::string name;
    std::string parent;
    bool endsWithSeparator;
};

struct JoinCase {
    std::string folder;
    std::string name;
    std::string joined;
};

#ifdef _WIN32
const std::vector<SplitCase> kSplitCases = {
    {"C:\\fav\\a.url", "a.url", "C:\\fav", false},
    {"C:/fav/a.url", "a.url", "C:/fav", false},
    {"C:\\fav\\", "", "C:\\fav", true},
    {"C:\\fav/", "", "C:\\fav", true},
    {"C:\\a.url", "a.url", "C:\\", false},
    {"C:\\", "", "C:\\", true},
    {"\\a.url", "a.url", "\\", false},
    {"\\\\?\\C:\\a.url", "a.url", "\\\\?\\C:\\", false},
    {"\\\\server\\share\\a.url", "a.url", "\\\\server\\share", false},
    {"a.url", "a.url", "", false},
    {"", "", "", false},
    // The trail byte is no separator, wherever the character stands.
    {"C:\\" + kHyo, kHyo, "C:\\", false},
    {"C:\\" + kHyo + ".url", kHyo + ".url", "C:\\", false},
    {"C:\\fav" + kHyo + "\\a.url", "a.url", "C:\\fav" + kHyo, false},
    {"C:\\" + kHyo + "\\", "", "C:\\" + kHyo, true},
    {kHyo, kHyo, "", false},
};

const std::vector<JoinCase> kJoinCases = {
    {"C:\\fav", "a.url", "C:\\fav\\a.url"},
    {"C:\\fav\\", "a.url", "C:\\fav\\a.url"},
    {"C:\\fav/", "a.url", "C:\\fav/a.url"},
    {"C:\\", "a.url", "C:\\a.url"},
    {"\\", "a.url", "\\a.url"},
    {"", "a.url", "a.url"},
    {"C:\\fav", "", "C:\\fav\\"},
    {"C:\\" + kHyo, "a.url", "C:\\" + kHyo + "\\a.url"},
};
#else
const std::vector<SplitCase> kSplitCases = {
    {"/fav/a.url", "a.url", "/fav", false},
    {"/fav/", "", "/fav", true},
    {"/a.url", "a.url", "/", false},
    {"/", "", "/", true},
    {"fav/a.url", "a.url", "fav", false},
    {"a.url", "a.url", "", false},
    {"", "", "", false},
    // A backslash is part of a name here.
    {"/fav\\a.url", "fav\\a.url", "/", false},
    {"/fav\\", "fav\\", "/", false},
};

const std::vector<JoinCase> kJoinCases = {
    {"/fav", "a.url", "/fav/a.url"}, {"/fav/", "a.url", "/fav/a.url"},
    {"/", "a.url", "/a.url"},        {"", "a.url", "a.url"},
    {"/fav", "", "/fav/"},           {"/fav\\", "a.url", "/fav\\/a.url"},
};
#endif

TEST(Path, NameParentAndEndingSeparator) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs::Name(c.path), c.name);
        EXPECT_EQ(fs::Parent(c.path), c.parent);
        EXPECT_EQ(fs::EndsWithSeparator(c.path), c.endsWithSeparator);
    }
}

TEST(Path, JoinPutsOneSeparator) {
    for (const JoinCase& c : kJoinCases) {
        SCOPED_TRACE(c.folder + " + " + c.name);
        EXPECT_EQ(fs::Join(c.folder, c.name), c.joined);
    }
}

}  // namespace
