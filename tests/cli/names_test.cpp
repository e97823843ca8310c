// Files whose names the Japanese code page cannot spell: the program cannot open them by a narrow
// name, but it must still say which files they are.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "e2e_driver.h"
#include "test_tree.h"

namespace {

TEST(CliNames, AFileWhoseNameHasNoSpellingIsReportedByItsRealName) {
    TestTree tree;
    tree.MakeFolder("fav");
    const std::string folder = e2e::Cp932ToUtf8(tree.Path("fav"));
    const std::set<std::string> names = {"\xED\x95\x9C\xEA\xB5\xAD.url", "caf\xC3\xA9.url"};
    for (const std::string& name : names) {
        HANDLE file = ::CreateFileW(e2e::Wide(folder + "\\" + name).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }
    const CliRun run = RunCli({"convert", "--report", tree.Path("report.jsonl"), tree.Path("fav")});
    EXPECT_EQ(run.status, 1);

    std::set<std::string> reported;
    std::istringstream lines(tree.Read("report.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object.contains("summary")) continue;
        EXPECT_EQ(object["reason"], "the name has no spelling in the code page");
        reported.insert(object["path"].get<std::string>());
    }
    EXPECT_EQ(reported, (std::set<std::string>{folder + "\\" + *names.begin(),
                                               folder + "\\" + *names.rbegin()}));
    // The console's code page has no spelling either for the Korean name, but the Latin one
    // shows as far as it can.
    EXPECT_NE(run.err.find("caf"), std::string::npos) << run.err;
}

}  // namespace
#endif
