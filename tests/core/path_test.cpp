// Splitting and joining paths, by tables: roots, both separators on Windows, and a character
// whose second byte in code page 932 is 0x5C, held in UTF-8 as every path is.
#include "vostrane/os/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = vostrane::fs;

namespace {

#ifdef _WIN32
// 表: "\x95\x5c" in code page 932, whose second byte is that of '\'.
const std::string kHyo = "\xE8\xA1\xA8";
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
    // The character is no separator, wherever it stands.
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
