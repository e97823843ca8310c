// vostrane-cli on Firefox profiles, natively and as the x86_64 .exe under Wine (where no browser
// runs): the databases are Firefox's own (firefox_files.h), and what each bookmark comes to is
// taken from how make_firefox_fixtures.py made them (fixture_bookmarks.h): the routed ones
// change, the ones Firefox would drop routed (a port of their own, an IPv6 address) fail, and
// the rest are no web addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <stdlib.h>
#endif

#include "cli_harness.h"
#include "generated_tree.h"
#include "firefox_files.h"
#include "fixture_bookmarks.h"
#include "places_fixture.h"
#include "running_firefox.h"
#include "test_tree.h"
#include "tree_file.h"

namespace {

using nlohmann::json;

// Each test works on databases written into its own tree and compares the program's output with
// counts taken from the fixture set, so no number of bookmarks is written into a test.
class CliFirefox : public ::testing::Test {
protected:
    // The routed database holds one fixed suffix, so a build that routes with another would differ
    // from it at each routed address. A skip raised in SetUp also keeps the test body from
    // running.
    void SetUp() override {
        if (fixtures::kNetworkSuffix != fixture_bookmarks::Firefox().suffix)
            GTEST_SKIP() << "Firefox's database was routed to "
                         << fixture_bookmarks::Firefox().suffix;
    }

    // A profile folder at `folder` (a full path) holding Firefox's database.
    static void WriteProfile(const std::string& folder) {
        // Missing parents are made on the way, which the deep profile paths of the share and of
        // the home folder need; a folder that already exists is no error.
        std::filesystem::create_directories(folder);
        WritePlaces(folder + kSeparator + "places.sqlite", firefox_files::firefox_places);
    }
    // The database is opened anew on each call, so the rows are those on disk after the latest
    // run, and the temporary connection object is gone before the next run starts.
    static Rows Addresses(const std::string& folder) {
        return Database(folder + kSeparator + "places.sqlite").Query(kBookmarkAddresses);
    }

    // Members are initialised in the order they are declared: the three counts below read this
    // reference, so it has to stay above them.
    const fixture_bookmarks::FixtureSet& fixture = fixture_bookmarks::Firefox();
    const int bookmarks = fixture.Count();
    const int routed = fixture.Routed();
    const int dropped = fixture.Refused();
    TestTree tree;
};

TEST_F(CliFirefox, ConvertReportsEachBookmarkAndRevertGivesThemBack) {
    const std::string profile = tree.Path("profile");
    WriteProfile(profile);
    // Read before the convert, as the rows that the revert at the end has to bring back.
    const Rows original = Addresses(profile);
    const std::string places = Shown(tree.Path("profile/places.sqlite"));

    const CliRun convert = RunCli({"convert", "--report", tree.Path("r.jsonl"), profile});
    // Bookmarks that cannot be routed make the exit status 1, although the others have been
    // written: a partial success is not 0.
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.out, std::to_string(routed) + " 個のURLを書き換えました。\n" +
                               std::to_string(dropped) +
                               " 個のブックマークを書き換えられませんでした。\n");
    // One line on the error stream for each bookmark that failed, and no other line.
    EXPECT_EQ(Lines(convert.err).size(), std::size_t(dropped)) << convert.err;
    // As Firefox's own edit left them.
    EXPECT_EQ(Addresses(profile),
              QueryFixture(firefox_files::firefox_places_routed, kBookmarkAddresses));
    std::map<std::string, int> outcomes;
    const std::vector<json> objects = ReportObjects(tree.Read("r.jsonl"));
    // The report has one object per bookmark, then two more that are not bookmarks, which the loop
    // leaves out. This has to be an ASSERT, because the loop indexes the vector up to the number
    // of bookmarks.
    ASSERT_EQ(objects.size(), std::size_t(bookmarks + 2));
    for (int i = 0; i < bookmarks; ++i) {
        EXPECT_EQ(objects[i]["path"], places);
        EXPECT_EQ(objects[i]["profile"], Shown(profile));
        // A name not seen before starts at 0 in the map, so an outcome nobody expects gets an
        // entry of its own and makes the comparison of the whole maps fail.
        ++outcomes[objects[i]["outcome"]];
    }
    EXPECT_EQ(outcomes,
              (std::map<std::string, int>{
                  {"changed", routed}, {"failed", dropped}, {"unchanged", fixture.Unchanged()}}));

    // Here the argument is the database file itself rather than its folder. Addresses that are
    // still not routed do not make status fail.
    const CliRun status = RunCli({"status", tree.Path("profile/places.sqlite")});
    EXPECT_EQ(status.status, 0);
    // Bookmarks that failed are still web addresses, so they count as not routed: with 10 web
    // addresses of which 7 were routed, the line tells 7 and 3.
    EXPECT_EQ(Lines(status.out).back(), "Mirel化済み " + std::to_string(routed) +
                                            " 個、未Mirel化 " +
                                            std::to_string(fixture.WebAddresses() - routed) +
                                            " 個、テキストでない 0 個、読めない 0 個。");

    const CliRun revert = RunCli({"revert", profile});
    // The bookmarks that convert failed on were never changed, so revert has nothing to fail on
    // and ends with 0.
    EXPECT_EQ(revert.status, 0);
    EXPECT_EQ(revert.out, std::to_string(routed) + " 個のURLを書き換えました。\n");
    EXPECT_EQ(Addresses(profile), original);
}

TEST_F(CliFirefox, ARunningFirefoxIsRefusedAndItsDatabaseLeftAlone) {
    const std::string profile = tree.Path("profile");
    WriteProfile(profile);
    const FileStamp before = StampOf(tree.Path("profile/places.sqlite"));
    // A named object, so that the profile counts as in use until the test ends; a temporary would
    // be gone before the program runs.
    const RunningFirefox firefox(profile);
    const CliRun run = RunCli({"convert", profile});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("(the browser is running on this profile)"), std::string::npos)
        << run.err;
    EXPECT_TRUE(StampOf(tree.Path("profile/places.sqlite")) == before);
}

// Over a profile share the walk finds each user's Firefox profiles beside their Favorites, where
// Firefox keeps them on Windows and on Linux; Thunderbird's database of the same make is no
// browser's bookmarks and stays as it is.
TEST_F(CliFirefox, AWalkOverAProfileShareFindsFirefoxsProfiles) {
    // One shortcut beside the profiles, to show that a single walk handles files and browser
    // databases together; it is the 1 in the count below.
    const fixtures::TreeFile shortcut =
        fixtures::Routed("share/alice/Favorites/a.url", "http://intra.example", "/");
    std::filesystem::create_directories(tree.Path("share/alice/Favorites"));
    tree.Write(shortcut.path, shortcut.original);
    const std::string windowsLayout =
        tree.Path("share/alice/AppData/Roaming/Mozilla/Firefox/Profiles/x1y2.default-release");
    const std::string linuxLayout = tree.Path("share/bob/.mozilla/firefox/z9.default");
    const std::string thunderbird =
        tree.Path("share/alice/AppData/Roaming/Thunderbird/Profiles/t1.default");
    for (const std::string& profile : {windowsLayout, linuxLayout, thunderbird})
        WriteProfile(profile);
    const Rows original = Addresses(windowsLayout);
    // Compared as bytes, not as rows: a rewrite that put the same rows back could still alter the
    // file.
    const std::string thunderbirdBytes =
        tree.Read("share/alice/AppData/Roaming/Thunderbird/Profiles/t1.default/places.sqlite");

    const CliRun convert = RunCli({"convert", tree.Path("share")});
    EXPECT_EQ(convert.status, 1);  // the addresses Firefox would drop
    // Two profiles and one shortcut: with 5 routed and 2 dropped in a profile, that is 1 + 2 * 5 =
    // 11 changed and 4 failed. Thunderbird's database, had it been taken, would add another 5 and
    // 2.
    EXPECT_EQ(convert.out, std::to_string(1 + 2 * routed) + " 個のURLを書き換えました。\n" +
                               std::to_string(2 * dropped) +
                               " 個のブックマークを書き換えられませんでした。\n");
    EXPECT_EQ(tree.Read(shortcut.path), shortcut.converted);
    const Rows routedRows = QueryFixture(firefox_files::firefox_places_routed, kBookmarkAddresses);
    EXPECT_EQ(Addresses(windowsLayout), routedRows);
    EXPECT_EQ(Addresses(linuxLayout), routedRows);
    EXPECT_EQ(
        tree.Read("share/alice/AppData/Roaming/Thunderbird/Profiles/t1.default/places.sqlite"),
        thunderbirdBytes);

    const CliRun revert = RunCli({"revert", tree.Path("share")});
    EXPECT_EQ(revert.status, 0) << revert.err;
    EXPECT_EQ(tree.Read(shortcut.path), shortcut.original);
    EXPECT_EQ(Addresses(windowsLayout), original);
    // Both profiles were written from the same SQL, so the rows read from the Windows one serve
    // for the Linux one too.
    EXPECT_EQ(Addresses(linuxLayout), original);
}

// The profiles that profiles.ini lists are opened by the names it holds, in any script.
TEST_F(CliFirefox, ProfilesListedInProfilesIniAreOpenedByTheirNamesInAnyScript) {
    // In code page 932 the second byte of ソ is that of the backslash, and 🎄 takes two UTF-16
    // units, so a name cut at bytes or passed through a code page would lead to no folder.
    const std::vector<std::string> profiles = {
        "\xE3\x82\xBD.default",           // ソ.default
        "xxxx.\xE4\xBB\x95\xE4\xBA\x8B",  // xxxx.仕事
        "\xF0\x9F\x8E\x84.\xED\x95\x9C",  // 🎄.한
    };
    // WriteProfile is not used here: on Windows std::filesystem reads a narrow string in the
    // system's code page, not as UTF-8, and could make a folder of another name.
    tree.MakeFolder("Firefox");
    tree.MakeFolder("Firefox/Profiles");
    std::string ini;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        tree.MakeFolder("Firefox/Profiles/" + profiles[i]);
        WritePlaces(tree.Path("Firefox/Profiles/" + profiles[i] + "/places.sqlite"),
                    firefox_files::firefox_places);
        // For i = 0 this gives the section [Profile0] with Name=p0 and Path=Profiles/ソ.default, a
        // path relative to the folder that holds profiles.ini.
        ini += "[Profile" + std::to_string(i) + "]\r\nName=p" + std::to_string(i) +
               "\r\nIsRelative=1\r\nPath=Profiles/" + profiles[i] + "\r\n\r\n";
    }
    tree.Write("Firefox/profiles.ini", ini + "[General]\r\nStartWithLastProfile=1\r\n");

    const CliRun convert =
        RunCli({"convert", "--report", tree.Path("r.jsonl"), "--quiet", tree.Path("Firefox")});
    EXPECT_EQ(convert.status, 1);  // the addresses Firefox would drop
    std::set<std::string> reported, expected;
    // Bookmark objects carry a profile as well; taking the store objects alone shows that each
    // store was itself reported.
    for (const json& object : ReportObjects(tree.Read("r.jsonl")))
        if (object.contains("store")) reported.insert(object["profile"].get<std::string>());
    const Rows routedRows = QueryFixture(firefox_files::firefox_places_routed, kBookmarkAddresses);
    for (const std::string& profile : profiles) {
        const std::string folder = tree.Path("Firefox/Profiles/" + profile);
        expected.insert(Shown(folder));
        EXPECT_EQ(Addresses(folder), routedRows) << profile;
    }
    // Whole sets are compared, so a profile that is missing, misspelt or not expected fails the
    // test; the order of the report does not matter.
    EXPECT_EQ(reported, expected);
}

// --browsers finds the profiles that the current user's profiles.ini lists: natively in
// ~/.mozilla/firefox, under Wine in the prefix's %APPDATA%\Mozilla\Firefox.
TEST_F(CliFirefox, BrowsersFindsTheProfilesOfProfilesIni) {
#ifdef _WIN32
    char appData[MAX_PATH];
    // An ASSERT, because the buffer holds nothing usable when the call fails, and the paths below
    // are built from it.
    ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData),
              S_OK);
    const std::string mozilla = std::string(appData) + "\\Mozilla";
    const std::string data = mozilla + "\\Firefox";
    // This folder lies outside the test's tree, which does not clear it away; the destructor runs
    // on an early return from a failed ASSERT too.
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{mozilla};
#else
    const std::string data = tree.Path("home/.mozilla/firefox");
    // Copied into a string before HOME is set, since the pointer that getenv returns may no longer
    // be valid after setenv.
    const std::string home = ::getenv("HOME");
    ::setenv("HOME", tree.Path("home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", tree.Path("home/.config").c_str(), 1);
    // The environment belongs to the whole test process and is inherited by the programs it
    // starts, so HOME has to be put back for the tests that follow.
    struct Cleanup {
        std::string home;
        ~Cleanup() {
            ::unsetenv("XDG_CONFIG_HOME");
            ::setenv("HOME", home.c_str(), 1);
        }
    } cleanup{home};
#endif
    const std::string profile = data + kSeparator + "Profiles" + kSeparator + "x1y2.default";
    WriteProfile(profile);
    {
        std::filesystem::create_directories(data);
        // Binary mode keeps each \r\n as written, where text mode on Windows would make it \r\r\n.
        // The block closes the stream, so the file is complete before the program reads it.
        std::ofstream ini(data + kSeparator + "profiles.ini", std::ios::binary);
        ini << "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/x1y2.default\r\n"
               "Default=1\r\n\r\n[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n";
    }
    const CliRun run = RunCli({"status", "--browsers", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    const CliRun convert = RunCli({"convert", "--browsers", "--quiet"});
    EXPECT_EQ(convert.status, 1);  // the addresses Firefox would drop
    // --quiet does not silence the failures. Their number is that of a single profile, so a
    // profile found twice would show here.
    EXPECT_EQ(Lines(convert.err).size(), std::size_t(dropped)) << convert.err;
    EXPECT_EQ(Addresses(profile),
              QueryFixture(firefox_files::firefox_places_routed, kBookmarkAddresses));
}

// Where the program starts, for arguments given relative to a folder.
class InFolder {
public:
    // The initialiser saves the current folder before the body changes it. If the change throws,
    // the destructor does not run, and there is nothing to restore.
    explicit InFolder(const std::string& folder) : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(m_before); }

private:
    std::filesystem::path m_before;
};

// A data folder given relative to where the program starts, or as ".", names its profile
// through profiles.ini, and its walk passes the same profile where Firefox keeps it: one store,
// named once by its absolute path, its bookmarks counted once.
TEST_F(CliFirefox, ARelativeDataFolderNamesItsProfileOnce) {
    const std::string data = tree.Path("Mozilla/Firefox");
    const std::string profile = data + kSeparator + "Profiles" + kSeparator + "x1y2.default";
    WriteProfile(profile);
    {
        std::ofstream ini(data + kSeparator + "profiles.ini", std::ios::binary);
        ini << "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/x1y2.default\r\n";
    }
    const std::string places = Shown(profile + kSeparator + "places.sqlite");
    const std::string web = std::to_string(fixture.WebAddresses());
    // Both cases lead to the same data folder, once by a path of two names from the tree's root
    // and once from inside the folder itself.
    const struct {
        std::string folder;  // where the program starts
        std::string argument;
    } cases[] = {
        {tree.Root(), std::string("Mozilla") + kSeparator + "Firefox"},
        {data, "."},
    };
    // Each round ends with a revert, so the next one again starts with no bookmark routed, as the
    // 0 in its expected lines requires.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // Programs started from here inherit this folder. It is left again at the end of the
        // round, before the tree is removed: Windows does not delete a folder that is some
        // process's current one.
        const InFolder in(c.folder);
        const CliRun status = RunCli({"status", "--report", tree.Path("r.jsonl"), c.argument});
        EXPECT_EQ(status.status, 0) << status.err;
        const std::string storeLine = places + ": Mirel化済み 0 個、未Mirel化 " + web + " 個。";
        const std::vector<std::string> lines = Lines(status.out);
        // The line is counted rather than searched for: a store reached both through profiles.ini
        // and by the walk would be printed twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), storeLine), 1) << status.out;
        // The total is checked as well, since a store counted twice would double it even if its
        // line appeared once.
        EXPECT_EQ(lines.back(), "Mirel化済み 0 個、未Mirel化 " + web +
                                    " 個、テキストでない 0 個、読めない 0 個。");
        int stores = 0;
        for (const json& object : ReportObjects(tree.Read("r.jsonl"))) {
            // The summary speaks for the whole run, so it is left out of the checks on folder and
            // path.
            if (object.contains("summary")) continue;
            // The folder is reported by its full path, even when the argument was ".".
            EXPECT_EQ(object["folder"], Shown(data)) << object.dump();
            if (object.contains("path")) EXPECT_EQ(object["path"], places) << object.dump();
            if (object.contains("store")) ++stores;
        }
        EXPECT_EQ(stores, 1);

        const CliRun convert = RunCli({"convert", c.argument});
        EXPECT_EQ(convert.status, 1);  // the addresses Firefox would drop
        EXPECT_EQ(convert.out, std::to_string(routed) + " 個のURLを書き換えました。\n" +
                                   std::to_string(dropped) +
                                   " 個のブックマークを書き換えられませんでした。\n");
        const CliRun revert = RunCli({"revert", c.argument});
        EXPECT_EQ(revert.status, 0) << revert.err;
        EXPECT_EQ(revert.out, std::to_string(routed) + " 個のURLを書き換えました。\n");
    }
}

}  // namespace
