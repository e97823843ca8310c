// vostrane-cli on Chromium profiles, natively and as the x86_64 .exe under Wine (where no
// browser runs): the bookmarks files are the browser's own (browser_files.h), and what each
// bookmark comes to is taken from how make_chromium_fixtures.py made them (fixture_bookmarks.h):
// the routed ones change, the ones the browser would drop routed (a port of their own, an IPv6
// address) fail, and the rest are no web addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "e2e_driver.h"
#endif

#include "browser_files.h"
#include "cli_harness.h"
#include "fixture_bookmarks.h"
#include "generated_tree.h"
#include "running_browser.h"
#include "test_tree.h"

namespace {

using nlohmann::json;

bool Holds(const std::string& text, const std::string& line) {
    for (const std::string& held : Lines(text))
        if (held == line) return true;
    return false;
}

// Writes a User Data folder below `root` (a full path): a Local State, and each profile with the
// browser's bookmarks and an encrypted copy written with them; `synced` signed in and syncing.
void WriteUserData(const std::string& root, const std::vector<std::string>& profiles,
                   const std::string& synced = "") {
    namespace stdfs = std::filesystem;
    stdfs::create_directories(root);
    auto write = [](const std::string& path, const std::string& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    write(root + kSeparator + "Local State", R"({"profile": {"info_cache": {}}})");
    for (const std::string& profile : profiles) {
        const std::string folder = root + kSeparator + profile;
        stdfs::create_directories(folder);
        write(folder + kSeparator + "Preferences", profile == synced
                                                       ? browser_files::kSignedInPreferences
                                                       : R"({"profile": {"name": "Person"}})");
        write(folder + kSeparator + "Bookmarks", profile == synced
                                                     ? browser_files::chromium_bookmarks_synced
                                                     : browser_files::chromium_bookmarks);
        write(folder + kSeparator + "EncryptedBookmarks2", "v10 sealed");
    }
}

class CliBookmarks : public ::testing::Test {
protected:
    void SetUp() override {
        if (fixtures::kNetworkSuffix != fixture_bookmarks::Chromium().suffix)
            GTEST_SKIP() << "the browser's files were routed to "
                         << fixture_bookmarks::Chromium().suffix;
    }

    std::string Store(const std::string& profile) const {
        return Shown(tree.Path("ud/" + profile + "/Bookmarks"));
    }
    std::string Bookmarks(const std::string& profile) const {
        return tree.Read("ud/" + profile + "/Bookmarks");
    }

    // The line a run shows for one of the fixture's bookmarks in a profile's store.
    std::string Named(const std::string& profile, const std::string& title) const {
        std::string line = Store(profile) + ":";
        for (const std::string& folder : fixture.Titled(title).folders) line += " " + folder + " >";
        return line + " " + title;
    }

    const fixture_bookmarks::FixtureSet& fixture = fixture_bookmarks::Chromium();
    const int bookmarks = fixture.Count();
    const int routed = fixture.Routed();
    const int dropped = fixture.Refused();
    TestTree tree;
};

// The file with its sync state (base64) left out, for the bytes a convert must give elsewhere.
std::string WithoutSyncMetadata(std::string bytes) {
    const std::string key = "\"sync_metadata\": \"";
    const std::size_t begin = bytes.find(key) + key.size();
    return bytes.erase(begin, bytes.find('"', begin) - begin);
}

TEST_F(CliBookmarks, StatusConvertAndRevertOfAUserDataFolder) {
    WriteUserData(tree.Path("ud"), {"Default", "Profile 1"}, "Profile 1");
    const std::string ud = tree.Path("ud");

    const CliRun status = RunCli({"status", ud});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.err, "");
    EXPECT_TRUE(Holds(status.out, "未Mirel化\t" + Named("Default", "Mirel 社内"))) << status.out;
    const std::string unrouted =
        "Mirel化済み 0 個、未Mirel化 " + std::to_string(fixture.WebAddresses()) + " 個。";
    EXPECT_TRUE(Holds(status.out, Store("Default") + ": " + unrouted)) << status.out;
    EXPECT_TRUE(
        Holds(status.out, Store("Profile 1") + ": " + unrouted + "他の端末と同期しています。"))
        << status.out;
    EXPECT_EQ(Lines(status.out).back(), "Mirel化済み 0 個、未Mirel化 " +
                                            std::to_string(2 * fixture.WebAddresses()) +
                                            " 個、テキストでない 0 個、読めない 0 個。");

    // Asked to, the synced profile is left alone; the addresses the browser would drop stay as
    // they are in each profile.
    const CliRun convert = RunCli({"convert", "--skip-synced", ud});
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.out, std::to_string(routed) + " 個のURLを書き換えました。\n" +
                               std::to_string(routed + 2 * dropped) +
                               " 個のブックマークを書き換えられませんでした。\n");
    EXPECT_EQ(Lines(convert.err).size(), 2u * dropped + 1) << convert.err;
    EXPECT_TRUE(Holds(convert.err, "vostrane-cli: 書き換えられませんでした: " + Store("Profile 1") +
                                       " (its bookmarks sync to other devices: left alone as "
                                       "asked)"))
        << convert.err;
    EXPECT_EQ(Bookmarks("Default"), browser_files::chromium_bookmarks_routed);
    EXPECT_EQ(Bookmarks("Profile 1"), browser_files::chromium_bookmarks_synced);
    // For the browser to write anew from the changed file.
    EXPECT_FALSE(tree.Exists("ud/Default/EncryptedBookmarks2"));
    EXPECT_TRUE(tree.Exists("ud/Profile 1/EncryptedBookmarks2"));

    // By default a synced profile is routed too, each change recorded for sync.
    const CliRun synced = RunCli({"convert", ud});
    EXPECT_EQ(synced.status, 1);
    EXPECT_EQ(synced.out, std::to_string(routed) + " 個のURLを書き換えました。\n" +
                              std::to_string(2 * dropped) +
                              " 個のブックマークを書き換えられませんでした。\n");
    EXPECT_EQ(WithoutSyncMetadata(Bookmarks("Profile 1")),
              WithoutSyncMetadata(browser_files::chromium_bookmarks_synced_routed));
    EXPECT_NE(Bookmarks("Profile 1"), browser_files::chromium_bookmarks_synced_routed);

    // Scripts written when synced profiles had to be asked for still run.
    const CliRun revert = RunCli({"revert", "--include-synced", ud});
    EXPECT_EQ(revert.status, 0);
    EXPECT_EQ(revert.out, std::to_string(2 * routed) + " 個のURLを書き換えました。\n");
    EXPECT_EQ(revert.err, "");
    EXPECT_EQ(Bookmarks("Default"), browser_files::chromium_bookmarks);
    EXPECT_EQ(WithoutSyncMetadata(Bookmarks("Profile 1")),
              WithoutSyncMetadata(browser_files::chromium_bookmarks_synced));
}

// The profiles that Local State lists are opened by the names it holds, in any script; the
// report names each store exactly.
TEST_F(CliBookmarks, ProfilesListedInLocalStateAreOpenedByTheirNamesInAnyScript) {
    const std::vector<std::string> profiles = {
        "\xE8\xA1\xA8",                               // 表
        "Profile \xE8\xA1\xA8x",                      // Profile 表x
        "caf\xC3\xA9 \xED\x95\x9C \xF0\x9F\x8E\x84",  // café 한 🎄
    };
    tree.MakeFolder("ud");
    json listed = json::object();
    std::set<std::string> stores;
    for (const std::string& profile : profiles) {
        listed[profile] = json::object();
        tree.MakeFolder("ud/" + profile);
        tree.Write("ud/" + profile + "/Preferences", R"({"profile": {"name": "Person"}})");
        tree.Write("ud/" + profile + "/Bookmarks", browser_files::chromium_bookmarks);
        stores.insert(Store(profile));
    }
    tree.Write("ud/Local State", json{{"profile", {{"info_cache", listed}}}}.dump());

    const CliRun convert =
        RunCli({"convert", "--report", tree.Path("r.jsonl"), "--quiet", tree.Path("ud")});
    EXPECT_EQ(convert.status, 1);  // the addresses the browser would drop
    std::set<std::string> reported;
    for (const json& object : ReportObjects(tree.Read("r.jsonl")))
        if (object.contains("store")) reported.insert(object["path"].get<std::string>());
    EXPECT_EQ(reported, stores);
    for (const std::string& profile : profiles)
        EXPECT_EQ(Bookmarks(profile), browser_files::chromium_bookmarks_routed) << profile;
}

// Another user's profile is never reached through a link one user made, given or listed, unless
// the links are to be followed; each is named with its reason.
TEST_F(CliBookmarks, AProfileReachedThroughALinkIsNamedAndNotFollowed) {
    WriteUserData(tree.Path("victim"), {"Default"});
    WriteUserData(tree.Path("own"), {"Default"});
    tree.Write("own/Local State", R"({"profile": {"info_cache": {"Default": {}, "Linked": {}}}})");
    if (!tree.Link(tree.Path("victim/Default"), "own/Linked", true) ||
        !tree.Link(tree.Path("victim"), "steered", true) ||
        !tree.Link(tree.Path("victim/Default"), "steered profile", true))
        GTEST_SKIP() << "no links here";
    const std::string given = "the folder given is a link: not followed";
    // Named by the walk of the folder given, as every link leading out is, and only once.
    const std::string listed = "a linked folder leading out of the folder: not followed";
    const struct {
        const char* argument;
        std::string reason;
        std::string named;       // what standard error names with it
        std::string ownDefault;  // what own/Default/Bookmarks comes to
    } cases[] = {
        {"steered", given, "", browser_files::chromium_bookmarks},
        {"steered profile", given, "", browser_files::chromium_bookmarks},
        {"own", listed, Shown(tree.Path("own/Linked")) + " (" + listed + ")",
         browser_files::chromium_bookmarks_routed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        tree.Write("own/Default/Bookmarks", browser_files::chromium_bookmarks);
        const CliRun status = RunCli({"status", tree.Path(c.argument)});
        EXPECT_EQ(status.status, 1);
        EXPECT_NE(status.err.find(c.reason), std::string::npos) << status.err;
        const CliRun run =
            RunCli({"convert", "--report", tree.Path("report.jsonl"), tree.Path(c.argument)});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.named.empty() ? c.reason : c.named), std::string::npos) << run.err;
        EXPECT_NE(tree.Read("report.jsonl").find(c.reason), std::string::npos);
        const std::string linked = Shown(tree.Path("own/Linked")) + " (";
        EXPECT_LE(run.err.find(linked), run.err.rfind(linked)) << "named more than once";
        EXPECT_EQ(tree.Read("victim/Default/Bookmarks"), browser_files::chromium_bookmarks);
        EXPECT_EQ(tree.Read("own/Default/Bookmarks"), c.ownDefault);
    }

    const CliRun followed = RunCli({"convert", "--follow-links", tree.Path("own")});
    EXPECT_EQ(followed.status, 1);  // the addresses the browser would drop
    EXPECT_EQ(followed.err.find("not followed"), std::string::npos) << followed.err;
    EXPECT_EQ(tree.Read("victim/Default/Bookmarks"), browser_files::chromium_bookmarks_routed);
}

TEST_F(CliBookmarks, DryRunListsEachAddressThatWouldChange) {
    WriteUserData(tree.Path("ud"), {"Default"});
    const CliRun run = RunCli({"convert", "--dry-run", tree.Path("ud/Default")});
    EXPECT_EQ(run.status, 1);
    // A name beyond the console's code page (the fixture's emoji) does not show on Windows: this
    // one shows everywhere.
    const fixture_bookmarks::Bookmark& shown = fixture.Titled("Mirel 社内");
    EXPECT_NE(run.out.find(Named("Default", shown.title) + "\n  - " + shown.Address() + "\n  + " +
                           shown.Address(fixtures::kNetworkSuffix) + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(Lines(run.out).size(), 3u * routed + 2) << run.out;
    EXPECT_EQ(Bookmarks("Default"), browser_files::chromium_bookmarks);
    EXPECT_TRUE(tree.Exists("ud/Default/EncryptedBookmarks2"));
}

TEST_F(CliBookmarks, ReportHoldsAnObjectPerBookmarkAndPerStore) {
    WriteUserData(tree.Path("ud"), {"Default"});
    const std::string file = tree.Path("ud/Default/Bookmarks");
    const CliRun run = RunCli({"convert", "--quiet", "--report", tree.Path("r.jsonl"), file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::vector<json> objects = ReportObjects(tree.Read("r.jsonl"));
    ASSERT_EQ(objects.size(), std::size_t(bookmarks + 2));
    std::map<std::string, int> outcomes;
    std::map<std::string, std::string> failedCodes;  // by bookmark
    for (int i = 0; i < bookmarks; ++i) {
        const json& object = objects[i];
        EXPECT_EQ(object["folder"], Shown(file));
        EXPECT_EQ(object["path"], Shown(file));
        EXPECT_EQ(object["profile"], Shown(tree.Path("ud/Default")));
        ++outcomes[object["outcome"]];
        EXPECT_EQ(object.contains("reason"), object["outcome"] == "failed") << object;
        if (object["outcome"] == "failed") failedCodes[object["bookmark"]["name"]] = object["code"];
        if (object["bookmark"]["name"] == "日本") {
            EXPECT_EQ(object["bookmark"]["folders"], json(fixture.Titled("日本").folders));
            EXPECT_EQ(object["outcome"], "changed");
        }
    }
    EXPECT_EQ(outcomes,
              (std::map<std::string, int>{
                  {"changed", routed}, {"failed", dropped}, {"unchanged", fixture.Unchanged()}}));
    EXPECT_EQ(objects[bookmarks]["path"], Shown(file));
    EXPECT_EQ(objects[bookmarks]["profile"], Shown(tree.Path("ud/Default")));
    EXPECT_EQ(
        objects[bookmarks]["store"],
        json::parse(R"({"signed_in": false, "syncs": false, "encrypted_copy": "beside-plain"})"));
    EXPECT_EQ(objects.back(), json({{"summary",
                                     {{"command", "convert"},
                                      {"dry_run", false},
                                      {"changed", routed},
                                      {"unchanged", fixture.Unchanged()},
                                      {"not-text", 0},
                                      {"failed", dropped}}}}));
}

TEST_F(CliBookmarks, ARunningBrowserIsRefusedAndItsFileLeftAlone) {
    WriteUserData(tree.Path("ud"), {"Default"});
    const FileStamp before = StampOf(tree.Path("ud/Default/Bookmarks"));
    const RunningBrowser browser(tree.Path("ud"));
    const CliRun run = RunCli({"convert", tree.Path("ud")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "0 個のURLを書き換えました。\n" + std::to_string(routed + dropped) +
                           " 個のブックマークを書き換えられませんでした。\n");
    EXPECT_TRUE(Holds(run.err, "vostrane-cli: 書き換えられませんでした: " + Store("Default") +
                                   " (the browser is running on this profile)"))
        << run.err;
    EXPECT_TRUE(StampOf(tree.Path("ud/Default/Bookmarks")) == before);
    EXPECT_TRUE(tree.Exists("ud/Default/EncryptedBookmarks2"));
}

// The logon run while the browser runs with our extension (force-installed, as the browser
// recorded it): the profile is the extension's, which is no failure; the report and a status
// say so. The host's manifest beside the program names the extension, as the release installs
// them together.
TEST_F(CliBookmarks, AProfileWithOurExtensionIsLeftToItWithoutAFailure) {
    namespace stdfs = std::filesystem;
    WriteUserData(tree.Path("ud"), {"Default"});
    tree.Write("ud/Default/Preferences", browser_files::chromium_preferences_extension_forced);
    const std::string& idLine = browser_files::chromium_extension_id;
    const std::string id = idLine.substr(0, idLine.find_first_of("\r\n"));
    tree.MakeFolder("bin");
    const std::string program =
        tree.Path("bin") + kSeparator + stdfs::path(CliProgram()).filename().string();
    stdfs::copy_file(CliProgram(), program);
    tree.Write("bin/net.mirel.vostrane.json",
               R"({"name": "net.mirel.vostrane", "allowed_origins": ["chrome-extension://)" + id +
                   R"(/"]})");
    const FileStamp before = StampOf(tree.Path("ud/Default/Bookmarks"));
    const RunningBrowser browser(tree.Path("ud"));

    const CliRun run =
        RunCliAt(program, {"convert", "--report", tree.Path("r.jsonl"), tree.Path("ud")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "0 個のURLを書き換えました。\n");
    EXPECT_TRUE(StampOf(tree.Path("ud/Default/Bookmarks")) == before);
    const std::vector<json> objects = ReportObjects(tree.Read("r.jsonl"));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["path"], Store("Default"));
    EXPECT_EQ(objects[0]["store"]["refused_code"], "left_to_extension") << objects[0];
    EXPECT_EQ(objects[1]["summary"]["failed"], 0);

    const CliRun status = RunCliAt(program, {"status", tree.Path("ud")});
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(Holds(status.out, Store("Default") + ": Mirel化済み 0 個、未Mirel化 " +
                                      std::to_string(fixture.WebAddresses()) +
                                      " 個。変更できません (the browser's Vostrane extension "
                                      "routes these bookmarks: left to it)"))
        << status.out;
}

// Files users made as they pleased, on a share an administrator converts: each fails its own
// store, with its reason, while every other store and shortcut is converted and the report holds
// them all.
TEST_F(CliBookmarks, AHostileFileFailsItsStoreAndTheRunGoesOn) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += R"({"a": )";
    deep += std::string(100000, '}');
    WriteUserData(tree.Path("ud"), {"Default", "Profile 1"});
    tree.Write("ud/Default/Preferences", deep);
    WriteUserData(tree.Path("ud2"), {"Default"});
    tree.Write("ud2/Local State", deep);
    tree.MakeFolder("fav");
    tree.Write("fav/a.url", "[InternetShortcut]\r\nURL=http://example.com/a\r\n");

    const CliRun run = RunCli({"convert", "--quiet", "--report", tree.Path("r.jsonl"),
                               tree.Path("fav"), tree.Path("ud"), tree.Path("ud2")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Holds(run.err, "vostrane-cli: 書き換えられませんでした: " + Store("Default") +
                                   " (its profile's Preferences could not be understood: left "
                                   "as it is)"))
        << run.err;
    const std::string localState = Shown(tree.Path("ud2/Local State"));
    EXPECT_TRUE(Holds(run.err, "vostrane-cli: 書き換えられませんでした: " + localState +
                                   " (nested too deep to be read: left as it is)"))
        << run.err;
    EXPECT_EQ(Bookmarks("Default"), browser_files::chromium_bookmarks);
    EXPECT_EQ(Bookmarks("Profile 1"), browser_files::chromium_bookmarks_routed);
    EXPECT_EQ(tree.Read("ud2/Default/Bookmarks"), browser_files::chromium_bookmarks_routed);
    EXPECT_EQ(tree.Read("fav/a.url"),
              "[InternetShortcut]\r\nURL=http://example.com" + fixtures::kNetworkSuffix + "/a\r\n");

    std::map<std::string, std::string> refused, refusedCodes;  // by store
    for (const json& object : ReportObjects(tree.Read("r.jsonl"))) {
        if (object.contains("store") && object["store"].contains("refused")) {
            refused[object["path"]] = object["store"]["refused"];
            refusedCodes[object["path"]] = object["store"]["refused_code"];
        }
    }
    EXPECT_EQ(
        refused,
        (std::map<std::string, std::string>{
            {Store("Default"), "its profile's Preferences could not be understood: left as it is"},
            {localState, "nested too deep to be read: left as it is"}}));
    EXPECT_EQ(refusedCodes,
              (std::map<std::string, std::string>{{Store("Default"), "preferences_not_understood"},
                                                  {localState, "too_deep"}}));
    // The shortcut and the routed ones in each of two profiles; the dropped ones in each, and the
    // two stores.
    EXPECT_EQ(ReportObjects(tree.Read("r.jsonl")).back(),
              json({{"summary",
                     {{"command", "convert"},
                      {"dry_run", false},
                      {"changed", 1 + 2 * routed},
                      {"unchanged", 2 * fixture.Unchanged()},
                      {"not-text", 0},
                      {"failed", 2 * dropped + 2}}}}));
}

// A file is a bookmarks file by what it holds, whatever its name; one that is neither that nor
// a shortcut is a usage error. A folder of shortcut files is still walked.
TEST_F(CliBookmarks, ArgumentsAreToldApartByTheirContent) {
    tree.Write("copy of bookmarks.json", browser_files::chromium_bookmarks);
    tree.Write("other.json", R"({"roots": []})");
    tree.MakeFolder("fav");
    tree.Write("fav/a.url", "[InternetShortcut]\r\nURL=http://example.com/a\r\n");

    const CliRun copy = RunCli({"convert", "--quiet", tree.Path("copy of bookmarks.json")});
    EXPECT_EQ(copy.status, 1);
    EXPECT_EQ(tree.Read("copy of bookmarks.json"), browser_files::chromium_bookmarks_routed);

    const CliRun other = RunCli({"convert", tree.Path("fav"), tree.Path("other.json")});
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.out, "");
    EXPECT_NE(other.err, "");
    EXPECT_EQ(tree.Read("fav/a.url"), "[InternetShortcut]\r\nURL=http://example.com/a\r\n");

    const CliRun fav = RunCli({"convert", tree.Path("fav")});
    EXPECT_EQ(fav.status, 0);
    EXPECT_EQ(tree.Read("fav/a.url"),
              "[InternetShortcut]\r\nURL=http://example.com" + fixtures::kNetworkSuffix + "/a\r\n");
}

// A folder given is walked for its shortcut files and subfolders even where it is a browser's
// folder too; its bookmarks are worked on as well.
TEST_F(CliBookmarks, AFolderThatIsABrowsersTooIsWalkedAsWell) {
    const std::string shortcut = "[InternetShortcut]\r\nURL=http://example.com/a\r\n";
    const std::string routedShortcut =
        "[InternetShortcut]\r\nURL=http://example.com" + fixtures::kNetworkSuffix + "/a\r\n";
    const struct {
        const char* marker;
        std::string bytes;
        int status;
        std::string out;
    } cases[] = {
        {"Bookmarks", browser_files::chromium_bookmarks, 1,
         std::to_string(routed + 2) + " 個のURLを書き換えました。\n" + std::to_string(dropped) +
             " 個のブックマークを書き換えられませんでした。\n"},
        {"Preferences", R"({"profile": {"name": "Person"}})", 0, "2 個のURLを書き換えました。\n"},
        {"profiles.ini", "[General]\nVersion=2\n", 0, "2 個のURLを書き換えました。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        const std::string folder = std::string("mixed ") + c.marker;
        tree.MakeFolder(folder);
        tree.MakeFolder(folder + "/sub");
        tree.Write(folder + "/" + c.marker, c.bytes);
        tree.Write(folder + "/a.url", shortcut);
        tree.Write(folder + "/sub/b.url", shortcut);
        const CliRun run = RunCli({"convert", tree.Path(folder)});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(tree.Read(folder + "/a.url"), routedShortcut);
        EXPECT_EQ(tree.Read(folder + "/sub/b.url"), routedShortcut);
    }
}

// --browsers finds the current user's profiles where each browser keeps them: natively below
// XDG_CONFIG_HOME, under Wine in the prefix's %LOCALAPPDATA%, where the Favorites folder of a
// logon script's line is routed in the same run.
TEST_F(CliBookmarks, BrowsersAreFoundWhereEachKeepsItsProfiles) {
#ifdef _WIN32
    char localAppData[MAX_PATH];
    ASSERT_EQ(
        ::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData),
        S_OK);
    const std::string chrome = std::string(localAppData) + "\\Google\\Chrome";
    const std::string edge = std::string(localAppData) + "\\Microsoft\\Edge";
    const std::string chromeUserData = chrome + "\\User Data";
    const std::string edgeUserData = edge + "\\User Data";
    struct Cleanup {
        std::vector<std::string> folders;
        ~Cleanup() {
            for (const std::string& folder : folders) std::filesystem::remove_all(folder);
        }
    } cleanup{{chrome, edge}};
    e2e::PrefixFavorites favorites;
    favorites.Write("cli\\browsers.url", "[InternetShortcut]\r\nURL=http://example.com/a\r\n");
    const std::vector<std::string> arguments = {"convert", "--browsers", "--quiet"};
#else
    const std::string chromeUserData = tree.Path("config/google-chrome");
    const std::string edgeUserData = tree.Path("config/microsoft-edge");
    ::setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
    struct Cleanup {
        ~Cleanup() { ::unsetenv("XDG_CONFIG_HOME"); }
    } cleanup;
    const std::vector<std::string> arguments = {"convert", "--browsers", "--quiet"};
#endif
    WriteUserData(chromeUserData, {"Default", "Profile 2"});
    WriteUserData(edgeUserData, {"Default"});
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, 1);  // the addresses the browser would drop
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err).size(), 3u * dropped) << run.err;
    for (const std::string& profile :
         {chromeUserData + kSeparator + "Default", chromeUserData + kSeparator + "Profile 2",
          edgeUserData + kSeparator + "Default"}) {
        std::ifstream file(profile + kSeparator + "Bookmarks", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(bytes, browser_files::chromium_bookmarks_routed) << profile;
    }
#ifdef _WIN32
    EXPECT_EQ(favorites.Read("cli\\browsers.url"),
              "[InternetShortcut]\r\nURL=http://example.com" + fixtures::kNetworkSuffix + "/a\r\n");
#endif
}

}  // namespace
