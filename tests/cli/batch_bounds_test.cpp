// Where an administrator's run may go and how it meets itself: a folder given together with one
// of its subfolders, and linked folders that lead out of the folders given. Natively and as the
// x86_64 .exe under Wine, where a link made on the host stands in for a junction.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "generated_tree.h"
#include "test_tree.h"
#ifdef _WIN32
#include "e2e_driver.h"
#endif

namespace {

using fixtures::kNetworkSuffix;

std::string Shortcut(const std::string& host) {
    return "[InternetShortcut]\r\nURL=http://" + host + "/p\r\n";
}
std::string RoutedShortcut(const std::string& host) {
    return "[InternetShortcut]\r\nURL=http://" + host + kNetworkSuffix + "/p\r\n";
}

// A glob over a profile share easily names a folder and one of its subfolders together: two
// workers then walk the subfolder at once, and neither may fail for the other.
TEST(CliBounds, AFolderAndItsSubfolderTogetherWithSeveralWorkers) {
    constexpr int kFiles = 1500;
    TestTree tree;
    tree.MakeFolder("fav");
    tree.MakeFolder("fav/sub");
    tree.Write("fav/top.url", Shortcut("top"));
    for (int i = 0; i < kFiles; ++i)
        tree.Write("fav/sub/s" + std::to_string(i) + ".url", Shortcut("h" + std::to_string(i)));

    for (const char* command : {"convert", "revert"}) {
        SCOPED_TRACE(command);
        const CliRun run =
            RunCli({command, "--quiet", "-j", "2", tree.Path("fav"), tree.Path("fav/sub")});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const bool routed = std::string(command) == "convert";
        int wrong = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string host = "h" + std::to_string(i);
            wrong += tree.Read("fav/sub/s" + std::to_string(i) + ".url") !=
                     (routed ? RoutedShortcut(host) : Shortcut(host));
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(tree.Read("fav/top.url"), routed ? RoutedShortcut("top") : Shortcut("top"));
        EXPECT_EQ(tree.Files().size(), static_cast<std::size_t>(kFiles + 1));  // no copy left
    }
}

// A user's link named like a shortcut, leading out of their Favorites to a folder of shortcut
// files that are not theirs: the administrator's run must not rewrite them.
TEST(CliBounds, ALinkedFolderLeadingOutIsReportedAndNotFollowed) {
    TestTree tree;
    tree.MakeFolder("fav");
    tree.MakeFolder("data");
    tree.MakeFolder("data/etc");
    const std::string config = "[app]\nURL=http://config.example/\n";
    tree.Write("data/etc/app.url", config);
    tree.Write("fav/a.url", Shortcut("a"));
    if (!tree.Link(tree.Path("data"), "fav/x.url", true)) GTEST_SKIP() << "no links here";
    const std::string link = tree.Path("fav/x.url");

    const CliRun status = RunCli({"status", tree.Path("fav")});
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.err.find(Shown(link)), std::string::npos) << status.err;

    const CliRun run = RunCli({"convert", "--report", tree.Path("report.jsonl"), tree.Path("fav")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("a linked folder leading out of the folder: not followed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(tree.Read("data/etc/app.url"), config);
    EXPECT_EQ(tree.Read("fav/a.url"), RoutedShortcut("a"));
    bool reported = false;
    std::istringstream lines(tree.Read("report.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object.contains("path") && object["path"] == Shown(link)) {
            reported = true;
            EXPECT_EQ(object["outcome"], "failed");
            EXPECT_EQ(object["reason"], "a linked folder leading out of the folder: not followed");
            EXPECT_EQ(object["code"], "link_leads_out");
        }
    }
    EXPECT_TRUE(reported);

    // Asked for, the walk goes where the link leads, as the window's batches do.
    const CliRun followed = RunCli({"convert", "--quiet", "--follow-links", tree.Path("fav")});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_EQ(tree.Read("data/etc/app.url"),
              "[app]\r\nURL=http://config.example" + kNetworkSuffix + "/\r\n");
}

// A glob over a profile share (/srv/profiles/*/Favorites) names whatever each user put there: a
// link to someone else's folder is reported, however it is written, and the links on the way
// to it stay the administrator's.
TEST(CliBounds, AFolderGivenThatIsALinkIsReportedAndNotFollowed) {
    TestTree tree;
    tree.MakeFolder("data");
    tree.MakeFolder("share");
    tree.MakeFolder("share/alice");
    tree.Write("data/team.url", Shortcut("team"));
    if (!tree.Link(tree.Path("data"), "share/alice/Favorites", true))
        GTEST_SKIP() << "no links here";
    if (!tree.Link(tree.Path("share"), "profiles", true)) GTEST_SKIP() << "no links here";
    const std::string favorites = tree.Path("profiles/alice/Favorites");
    const std::string reason = "the folder given is a link: not followed";

    for (const std::string& given : {favorites, favorites + kSeparator}) {
        SCOPED_TRACE(given);
        const CliRun status = RunCli({"status", given});
        EXPECT_EQ(status.status, 1);
        EXPECT_NE(status.err.find(reason), std::string::npos) << status.err;

        const CliRun run = RunCli({"convert", "--report", tree.Path("report.jsonl"), given});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(tree.Read("data/team.url"), Shortcut("team"));
        const std::vector<nlohmann::json> report = ReportObjects(tree.Read("report.jsonl"));
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.front()["outcome"], "failed");
        EXPECT_EQ(report.front()["reason"], reason);
    }

    const CliRun followed = RunCli({"convert", "--quiet", "--follow-links", favorites});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_EQ(tree.Read("data/team.url"), RoutedShortcut("team"));
}

#ifdef _WIN32
// The window's batch over the Favorites folder while a logon script's run works on one of its
// subfolders: each file is rewritten once, by one of them, and neither reports a failure.
TEST(CliBounds, TheWindowsBatchAndARunOverOneOfItsSubfoldersAtOnce) {
    constexpr int kFiles = 800;
    e2e::PrefixFavorites favorites;
    favorites.Write("top.url", Shortcut("top"));
    for (int i = 0; i < kFiles; ++i)
        favorites.Write("Links\\s" + std::to_string(i) + ".url", Shortcut("h" + std::to_string(i)));
    const std::string links = e2e::Utf8(favorites.FullPath("Links"));

    e2e::Program program;
    program.Click(e2e::kConvertButton);
    const CliRun run = RunCli({"convert", links});
    const e2e::BoxReading box = program.ReadAndDismissBox(120000);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    int changedByTheRun = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "%d", &changedByTheRun), 1) << run.out;
    std::printf("the console program rewrote %d of %d files\n", changedByTheRun, kFiles + 1);
    // The box's one line counts what the window changed; a second line would count failures.
    EXPECT_EQ(box.text, e2e::RewrittenMessage(kFiles + 1 - changedByTheRun));
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string host = "h" + std::to_string(i);
        wrong += favorites.Read("Links\\s" + std::to_string(i) + ".url") != RoutedShortcut(host);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(favorites.Read("top.url"), RoutedShortcut("top"));
    EXPECT_EQ(favorites.Contents().size(), static_cast<std::size_t>(kFiles + 2));  // no copy left
}
#endif

}  // namespace
