// Shortcut files named in any script, as the shell saves favourites under the page's title: the
// console program reaches each by its wide name, given in a folder or as an argument, and
// reports it exactly.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "test_tree.h"

namespace {

const std::string kPlain = "[InternetShortcut]\r\nURL=http://a.example/\r\n";

// café, 한국, 🎄 (beyond the BMP), and 表 ソ 能, whose code page 932 spellings end in 0x5C.
const char* const kNames[] = {
    "caf\xC3\xA9.url",  "\xED\x95\x9C\xEA\xB5\xAD.url",  "\xF0\x9F\x8E\x84.url",
    "\xE8\xA1\xA8.url", "\xE3\x82\xBD/\xE8\x83\xBD.url",
};

TEST(CliNames, NamesInAnyScriptAreRoutedAndReportedExactly) {
    TestTree tree;
    tree.MakeFolder("fav");
    tree.MakeFolder("fav/\xE3\x82\xBD");
    tree.MakeFolder("one");
    std::set<std::string> expected;
    for (const char* name : kNames) {
        tree.Write(std::string("fav/") + name, kPlain);
        expected.insert(tree.Path(std::string("fav/") + name));
    }
    const std::string alone = "one/\xF0\x9F\x8E\x84 \xE8\xA1\xA8.url";  // given as an argument
    tree.Write(alone, kPlain);
    expected.insert(tree.Path(alone));

    const CliRun run = RunCli(
        {"convert", "--report", tree.Path("report.jsonl"), tree.Path("fav"), tree.Path(alone)});
    EXPECT_EQ(run.status, 0) << run.err;

    std::set<std::string> reported;
    std::istringstream lines(tree.Read("report.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object.contains("summary")) continue;
        EXPECT_EQ(object["outcome"], "changed") << line;
        reported.insert(object["path"].get<std::string>());
    }
    EXPECT_EQ(reported, expected);
    for (const char* name : kNames)
        EXPECT_NE(tree.Read(std::string("fav/") + name), kPlain) << name;
    EXPECT_NE(tree.Read(alone), kPlain);
}

}  // namespace
#endif
