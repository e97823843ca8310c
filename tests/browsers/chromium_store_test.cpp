// A Chromium profile's bookmarks on disk: what a rewrite leaves, what it refuses and why, and
// which stores an argument names. The files are the browser's own (browser_files.h); what each
// bookmark must come to is taken from how make_chromium_fixtures.py made them
// (fixture_bookmarks.h).
#include "chromium_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "browser_files.h"
#include "fixture_bookmarks.h"
#include "generated_tree.h"
#include "running_browser.h"
#include "store_observation.h"
#include "store_finder.h"
#include "test_tree.h"

namespace {

using store_observation::Collector;
using store_observation::ConvertedOf;
using store_observation::ExpectedByName;
using store_observation::Seen;
using vostrane::Direction;
using vostrane::Reason;
using vostrane::browsers::Bookmark;
using vostrane::browsers::BookmarkOutcome;
using vostrane::browsers::EncryptedCopy;
using vostrane::browsers::RewriteOptions;
using vostrane::browsers::Stores;
using vostrane::browsers::StoreSummary;
using vostrane::browsers::chromium::ChromiumStore;

class ChromiumProfile : public ::testing::Test {
protected:
    // The User Data folder `ud` with one profile, "Default", holding the browser's bookmarks.
    void SetUp() override { MakeUserData(ud); }

    void MakeUserData(const std::string& userData) {
        tree.MakeFolder(userData);
        tree.MakeFolder(userData + "/Default");
        tree.Write(userData + "/Local State", R"({"profile": {"info_cache": {"Default": {}}}})");
        tree.Write(userData + "/Default/Preferences", R"({"profile": {"name": "Person 1"}})");
        tree.Write(userData + "/Default/Bookmarks", browser_files::chromium_bookmarks);
    }

    std::string Bookmarks() const { return tree.Read(ud + "/Default/Bookmarks"); }

    StoreSummary Rewrite(Direction direction, Collector& seen, RewriteOptions options = {}) {
        return ChromiumStore(tree.Path(ud + "/Default/Bookmarks"), tree.Path(ud + "/Default"),
                             tree.Path(ud))
            .Rewrite(direction, options, seen);
    }

    // An encrypted copy as the browser keeps one, `secondsLater` than the plain file.
    void WriteEncryptedCopy(int secondsLater) {
        const std::string encrypted = ud + "/Default/EncryptedBookmarks2";
        tree.Write(encrypted, "v10 sealed");
        namespace stdfs = std::filesystem;
        stdfs::last_write_time(tree.Path(encrypted),
                               stdfs::last_write_time(tree.Path(ud + "/Default/Bookmarks")) +
                                   std::chrono::seconds(secondsLater));
    }

    void SignIn() { tree.Write(ud + "/Default/Preferences", browser_files::kSignedInPreferences); }

    // Cases that need a profile each make the next one and work there.
    void NextProfile() {
        ud = "ud" + std::to_string(++m_profiles);
        MakeUserData(ud);
    }

    const fixture_bookmarks::FixtureSet& fixture = fixture_bookmarks::Chromium();
    // The fixture's bookmarks by name, and what a convert does to each.
    const ExpectedByName convertOutcomes = ConvertedOf(fixture);
    TestTree tree;
    std::string ud = "ud";

private:
    int m_profiles = 0;
};

TEST_F(ChromiumProfile, ConvertAndRevertGiveTheFilesTheBrowserWrote) {
    if (fixtures::kNetworkSuffix != fixture_bookmarks::Chromium().suffix)
        GTEST_SKIP() << "the browser's files were routed to "
                     << fixture_bookmarks::Chromium().suffix;
    WriteEncryptedCopy(0);
    Collector converted;
    const StoreSummary summary = Rewrite(Direction::Convert, converted);
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_TRUE(summary.bookmarksRead);
    EXPECT_EQ(summary.encryptedCopy, EncryptedCopy::BesidePlain);
    EXPECT_EQ(Bookmarks(), browser_files::chromium_bookmarks_routed);
    // Set aside, for the browser to write anew from the changed file.
    EXPECT_FALSE(tree.Exists("ud/Default/EncryptedBookmarks2"));
    EXPECT_EQ(tree.Read("ud/Default/EncryptedBookmarks2.vostrane"), "v10 sealed");
    EXPECT_FALSE(tree.Exists("ud/Default/Bookmarks.tmp"));

    ASSERT_EQ(converted.seen.size(), convertOutcomes.size());
    for (const auto& [name, expected] : convertOutcomes) {
        SCOPED_TRACE(name);
        const Seen& seen = converted.seen[name];
        EXPECT_EQ(seen.result.outcome, expected.outcome);
        EXPECT_EQ(seen.result.addressRefusal, expected.refusal);
        EXPECT_EQ(seen.result.storeRefusal, Reason::None);
        EXPECT_EQ(seen.result.address == seen.bookmark.address,
                  expected.outcome != BookmarkOutcome::Changed);
    }
    EXPECT_EQ(converted.seen["日本"].bookmark.folders, fixture.Titled("日本").folders);

    Collector again;
    Rewrite(Direction::Convert, again);
    EXPECT_EQ(Bookmarks(), browser_files::chromium_bookmarks_routed);
    EXPECT_EQ(again.seen["日本"].result.outcome, BookmarkOutcome::Unchanged);

    Collector reverted;
    Rewrite(Direction::Revert, reverted);
    EXPECT_EQ(Bookmarks(), browser_files::chromium_bookmarks);
    EXPECT_EQ(reverted.seen["日本"].result.outcome, BookmarkOutcome::Changed);
    EXPECT_EQ(reverted.seen["社内ポータル"].result.outcome, BookmarkOutcome::Unchanged);
}

TEST_F(ChromiumProfile, DryRunSaysWhatWouldChangeAndWritesNothing) {
    WriteEncryptedCopy(0);
    Collector seen;
    const StoreSummary summary = Rewrite(Direction::Convert, seen, {true});
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_EQ(Bookmarks(), browser_files::chromium_bookmarks);
    EXPECT_EQ(tree.Read("ud/Default/EncryptedBookmarks2"), "v10 sealed");
    EXPECT_EQ(tree.Files(),
              (std::vector<std::string>{"ud/Default/Bookmarks", "ud/Default/EncryptedBookmarks2",
                                        "ud/Default/Preferences", "ud/Local State"}));
    EXPECT_EQ(seen.seen["日本"].result.outcome, BookmarkOutcome::Changed);
    EXPECT_EQ(seen.seen["日本"].result.address,
              fixture.Titled("日本").Address(fixtures::kNetworkSuffix));
}

// The file with its `sync_metadata` value (base64, which has nothing to escape) in place of its own.
std::string WithSyncMetadata(std::string bytes, const std::string& text) {
    const std::string key = "\"sync_metadata\": \"";
    const std::size_t begin = bytes.find(key) + key.size();
    return bytes.replace(begin, bytes.find('"', begin) - begin, text);
}

std::string SyncMetadataOf(const std::string& bytes) {
    const std::string key = "\"sync_metadata\": \"";
    const std::size_t begin = bytes.find(key) + key.size();
    return bytes.substr(begin, bytes.find('"', begin) - begin);
}

// A synced file changes only with each change recorded for sync (its entity's numbers are
// checked in sync_metadata_test.cpp and against the browser in chromium_e2e_test.py): the rest
// of the file is what the browser wrote for the same change, and a revert gives the original
// back but for the numbers raised again.
TEST_F(ChromiumProfile, ConvertAndRevertOfASyncedFileRecordTheChangesForSync) {
    if (fixtures::kNetworkSuffix != fixture_bookmarks::Chromium().suffix)
        GTEST_SKIP() << "the browser's files were routed to "
                     << fixture_bookmarks::Chromium().suffix;
    const std::string& original = browser_files::chromium_bookmarks_synced;
    const std::string metadata = SyncMetadataOf(original);
    tree.Write(ud + "/Default/Bookmarks", original);
    Collector converted;
    const StoreSummary summary = Rewrite(Direction::Convert, converted);
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_TRUE(summary.syncs);
    EXPECT_EQ(converted.seen["日本"].result.outcome, BookmarkOutcome::Changed);
    const std::string routed = Bookmarks();
    EXPECT_NE(SyncMetadataOf(routed), metadata);
    EXPECT_EQ(WithSyncMetadata(routed, metadata),
              WithSyncMetadata(browser_files::chromium_bookmarks_synced_routed, metadata));

    Collector reverted;
    EXPECT_EQ(Rewrite(Direction::Revert, reverted).refusal, Reason::None);
    EXPECT_NE(SyncMetadataOf(Bookmarks()), SyncMetadataOf(routed));
    EXPECT_EQ(WithSyncMetadata(Bookmarks(), metadata), original);
}

// Each refusal leaves the file as it was and fails every bookmark that needed a change, with
// the store's reason; a bookmark refused for its own address keeps that reason.
TEST_F(ChromiumProfile, RefusesAStoreItMustNotChange) {
    for (const Reason refusal :
         {Reason::BrowserRunning, Reason::ChecksumMismatch, Reason::StalePlainCopy, Reason::Synced,
          Reason::SyncStateUnreadable, Reason::SyncStateMismatch}) {
        SCOPED_TRACE(vostrane::DescribeReason(refusal));
        NextProfile();
        std::optional<RunningBrowser> browser;
        RewriteOptions options;
        const std::string synced = browser_files::chromium_bookmarks_synced;
        switch (refusal) {
        case Reason::BrowserRunning: browser.emplace(tree.Path(ud)); break;
        case Reason::ChecksumMismatch: {
            // As another browser, or another version, might have computed it.
            std::string bytes = browser_files::chromium_bookmarks;
            bytes.replace(bytes.find("7f88ac56"), 8, "00000000");
            tree.Write(ud + "/Default/Bookmarks", bytes);
            break;
        }
        case Reason::StalePlainCopy: WriteEncryptedCopy(10); break;
        case Reason::Synced:
            tree.Write(ud + "/Default/Bookmarks", synced);
            options.leaveSynced = true;
            break;
        case Reason::SyncStateUnreadable:
            tree.Write(ud + "/Default/Bookmarks",
                       WithSyncMetadata(synced, SyncMetadataOf(synced).substr(0, 40)));
            break;
        case Reason::SyncStateMismatch:
            // The data type's state, and no entity for any bookmark.
            tree.Write(ud + "/Default/Bookmarks", WithSyncMetadata(synced, "CgIIAQ=="));
            break;
        default: FAIL();
        }
        const std::string before = Bookmarks();
        Collector seen;
        const StoreSummary summary = Rewrite(Direction::Convert, seen, options);
        EXPECT_EQ(summary.refusal, refusal);
        EXPECT_TRUE(summary.bookmarksRead);
        EXPECT_EQ(Bookmarks(), before);
        int refused = 0;
        for (const auto& [name, expected] : convertOutcomes) {
            const auto& result = seen.seen[name].result;
            if (expected.outcome == BookmarkOutcome::Changed) {
                EXPECT_EQ(result.outcome, BookmarkOutcome::Failed) << name;
                EXPECT_EQ(result.storeRefusal, refusal) << name;
                EXPECT_EQ(result.address, seen.seen[name].bookmark.address) << name;
                ++refused;
            } else {
                EXPECT_EQ(result.outcome, expected.outcome) << name;
                EXPECT_EQ(result.addressRefusal, expected.refusal) << name;
            }
        }
        EXPECT_EQ(refused, fixture.Routed());
    }
}

// Being signed in says nothing of sync: the file does.
TEST_F(ChromiumProfile, ASignedInProfileIsChangedLikeAnyOther) {
    SignIn();
    Collector seen;
    const StoreSummary summary = Rewrite(Direction::Convert, seen);
    EXPECT_TRUE(summary.signedIn);
    EXPECT_FALSE(summary.syncs);
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_EQ(seen.seen["日本"].result.outcome, BookmarkOutcome::Changed);
    EXPECT_NE(Bookmarks(), browser_files::chromium_bookmarks);
}

#ifndef _WIN32
// A lock left by a browser that crashed, on this computer, holds nothing; one of another
// computer (a profile on a shared disk) cannot be asked and counts as held.
TEST_F(ChromiumProfile, TellsALiveBrowsersLockFromALeftOverOne) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const struct {
        std::string owner;
        Reason refusal;
    } cases[] = {
        {RunningBrowser::HostName() + "-" + std::to_string(child), Reason::None},
        {"elsewhere.invalid-" + std::to_string(::getpid()), Reason::BrowserRunning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        ASSERT_TRUE(tree.Link(c.owner, "ud/SingletonLock", false));
        Collector seen;
        EXPECT_EQ(Rewrite(Direction::Convert, seen, {true}).refusal, c.refusal);
        ::unlink(tree.Path("ud/SingletonLock").c_str());
    }
}
#endif

// Nothing is known of its bookmarks: the store as a whole is what failed.
TEST_F(ChromiumProfile, AStoreThatCannotBeReadIsOneFailure) {
    const struct {
        const char* what;
        const char* bookmarks;  // null: no plain file
        bool encrypted;
        Reason refusal;
    } cases[] = {
        {"not bookmarks", R"({"profile": {}})", false, Reason::NotBookmarks},
        {"cut short", "{\n   \"checksum\": \"7f88", false, Reason::NotBookmarks},
        {"encrypted only", nullptr, true, Reason::OnlyEncrypted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NextProfile();
        if (c.bookmarks) {
            tree.Write(ud + "/Default/Bookmarks", c.bookmarks);
        } else {
            std::filesystem::remove(tree.Path(ud + "/Default/Bookmarks"));
        }
        if (c.encrypted) tree.Write(ud + "/Default/EncryptedBookmarks2", "v10 sealed");
        Collector seen;
        const StoreSummary summary = Rewrite(Direction::Convert, seen);
        EXPECT_EQ(summary.refusal, c.refusal);
        EXPECT_FALSE(summary.bookmarksRead);
        EXPECT_TRUE(seen.seen.empty());
        if (c.bookmarks) {
            EXPECT_EQ(Bookmarks(), c.bookmarks);
        }
    }
}

TEST_F(ChromiumProfile, ProbeCountsRoutedBookmarksAndSaysWhyNoChangeWouldHold) {
    const std::string& synced = browser_files::chromium_bookmarks_synced_routed;
    tree.Write("ud/Default/Bookmarks", WithSyncMetadata(synced, "%%%%"));
    Collector seen;
    const StoreSummary summary =
        ChromiumStore(tree.Path("ud/Default/Bookmarks"), tree.Path("ud/Default"), tree.Path("ud"))
            .Probe(seen);
    EXPECT_EQ(summary.routed, fixture.Routed());
    EXPECT_EQ(summary.notRouted, fixture.WebAddresses() - fixture.Routed());
    EXPECT_TRUE(summary.syncs);
    EXPECT_EQ(summary.refusal, Reason::SyncStateUnreadable);
    for (const auto& [name, expected] : convertOutcomes)
        EXPECT_EQ(seen.seen[name].routed, expected.outcome == BookmarkOutcome::Changed) << name;
    EXPECT_EQ(Bookmarks(), WithSyncMetadata(synced, "%%%%"));
}

std::vector<std::string> Paths(const Stores& stores) {
    std::vector<std::string> paths;
    for (const auto& store : stores) paths.push_back(store->Path());
    return paths;
}

TEST_F(ChromiumProfile, ArgumentsNameStoresByTheirContent) {
    // Profiles the browser lists and ones only their folders' names reveal; the guest's, a name
    // that would lead out of the folder, and a profile without bookmarks give none.
    tree.Write("ud/Local State",
               R"({"profile": {"info_cache": {"Default": {}, "Profile 10": {}, "Work": {},
                   "Guest Profile": {}, "../outside": {}, "Gone": {}}}})");
    for (const char* profile : {"Profile 2", "Profile 10", "Work", "Guest Profile", "Profile 3"})
        tree.MakeFolder(std::string("ud/") + profile);
    tree.MakeFolder("outside");
    tree.Write("outside/Bookmarks", browser_files::chromium_bookmarks);
    tree.Write("ud/Profile 2/Bookmarks", browser_files::chromium_bookmarks);
    tree.Write("ud/Profile 10/AccountBookmarks", browser_files::chromium_bookmarks);
    tree.Write("ud/Profile 10/EncryptedBookmarks2", "v10 sealed");
    tree.Write("ud/Work/Bookmarks", browser_files::chromium_bookmarks);
    tree.Write("ud/Guest Profile/Bookmarks", browser_files::chromium_bookmarks);
    tree.Write("ud/Profile 3/Preferences", R"({"profile": {}})");
    tree.MakeFolder("fav");
    tree.Write("fav/a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    // A bookmarks file with a byte order mark, and a file that is no JSON at all.
    tree.Write("with bom.json", "\xEF\xBB\xBF" + browser_files::chromium_bookmarks);
    tree.Write("disk.img", std::string(4096, '\0') + browser_files::chromium_bookmarks);
    // One too large to read is named by how it begins, and refused for its size when read.
    tree.Write("huge.json", "{");
    std::filesystem::resize_file(tree.Path("huge.json"), std::uintmax_t{1} << 30);

    const struct {
        std::string argument;
        bool names;
        std::vector<std::string> stores;
    } cases[] = {
        {"ud",
         true,
         {"ud/Default/Bookmarks", "ud/Profile 2/Bookmarks", "ud/Profile 10/Bookmarks",
          "ud/Profile 10/AccountBookmarks", "ud/Work/Bookmarks"}},
        {"ud/Profile 2", true, {"ud/Profile 2/Bookmarks"}},
        {"ud/Work/Bookmarks", true, {"ud/Work/Bookmarks"}},
        {"ud/Profile 3", true, {}},  // a profile without bookmarks
        {"fav", false, {}},
        {"fav/a.url", false, {}},
        {"ud/Default/Preferences", false, {}},
        {"with bom.json", true, {"with bom.json"}},
        {"disk.img", false, {}},
        {"huge.json", true, {"huge.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Stores stores;
        EXPECT_EQ(vostrane::browsers::FindStores(tree.Path(c.argument), false, stores), c.names);
        std::vector<std::string> expected;
        for (const std::string& store : c.stores) expected.push_back(tree.Path(store));
        EXPECT_EQ(Paths(stores), expected);
    }
}

// `depth` times `open`, a number, then as many `close`.
std::string Nested(const std::string& open, const std::string& close, int depth) {
    std::string bytes;
    for (int i = 0; i < depth; ++i) bytes += open;
    bytes += "1";
    for (int i = 0; i < depth; ++i) bytes += close;
    return bytes;
}

// The browser's bookmarks file with `value` as a member of its own beside the tree.
std::string BesideTheTree(const std::string& value) {
    return R"({"x": )" + value + "," + browser_files::chromium_bookmarks.substr(1);
}

// Files a user can make as they please, on a share an administrator's run reads: each that no
// browser could have written fails the store it belongs to, with its reason, and the profiles
// beside it are read as ever. The browsers' JSON reader goes 200 deep; values of other types
// than the browser writes count as absent.
TEST_F(ChromiumProfile, AHostileFileFailsOnlyItsOwnStore) {
    const std::string deepObjects = Nested(R"({"a": )", "}", 100000);
    const std::string deepArrays(1000000, '[');
    constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
    const struct {
        const char* what;
        std::string file;     // in the User Data folder
        std::string bytes;    // what it holds,
        std::uintmax_t size;  // or, when not 0, this many bytes of nothing (a sparse file)
        std::string failing;  // the store that fails, or empty
        Reason refusal;
    } cases[] = {
        {"objects 100,000 deep", "Local State", deepObjects, 0, "Local State", Reason::TooDeep},
        {"arrays a million deep", "Local State", deepArrays, 0, "Local State", Reason::TooDeep},
        {"cut short", "Local State", R"({"profile": {"info_ca)", 0, "Local State",
         Reason::NotUnderstood},
        {"an array", "Local State", "[]", 0, "Local State", Reason::NotUnderstood},
        {"1 GiB", "Local State", "", kGiB, "Local State", Reason::TooLarge},
        {"profile an array", "Local State", R"({"profile": [{"info_cache": {}}]})", 0, "",
         Reason::None},
        {"info_cache an array", "Local State", R"({"profile": {"info_cache": ["Work"]}})", 0, "",
         Reason::None},
        {"objects 100,000 deep", "Default/Preferences", deepObjects, 0, "Default/Bookmarks",
         Reason::PreferencesNotUnderstood},
        {"arrays a million deep", "Default/Preferences", deepArrays, 0, "Default/Bookmarks",
         Reason::PreferencesNotUnderstood},
        {"nested 250 deep", "Default/Preferences",
         R"({"profile": {}, "x": )" + Nested("[", "]", 250) + "}", 0, "Default/Bookmarks",
         Reason::PreferencesNotUnderstood},
        {"nested 150 deep", "Default/Preferences",
         R"({"profile": {}, "x": )" + Nested("[", "]", 150) + "}", 0, "", Reason::None},
        {"cut short", "Default/Preferences", R"({"google": {"servi)", 0, "Default/Bookmarks",
         Reason::PreferencesNotUnderstood},
        {"1 GiB", "Default/Preferences", "", kGiB, "Default/Bookmarks",
         Reason::PreferencesNotUnderstood},
        {"google an array", "Default/Preferences", R"({"profile": {}, "google": [1]})", 0, "",
         Reason::None},
        {"services an array", "Default/Preferences",
         R"({"google": {"services": [{"account_id": "1234"}]}})", 0, "", Reason::None},
        {"account_id a number", "Default/Preferences",
         R"({"google": {"services": {"account_id": 1234}}})", 0, "", Reason::None},
        {"account_info an object", "Default/Preferences",
         R"({"account_info": {"email": "taro@example.com"}})", 0, "", Reason::None},
        {"accounts of other types", "Default/Preferences",
         R"({"account_info": [1, "taro@example.com", {"email": ["taro@example.com"]}]})", 0, "",
         Reason::None},
        {"nested 250 deep beside the tree", "Default/Bookmarks",
         BesideTheTree(Nested("[", "]", 250)), 0, "Default/Bookmarks", Reason::NotBookmarks},
        {"nested 150 deep beside the tree", "Default/Bookmarks",
         BesideTheTree(Nested("[", "]", 150)), 0, "", Reason::None},
        {"1 GiB", "Default/Bookmarks", "", kGiB, "Default/Bookmarks", Reason::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ", " + c.what);
        NextProfile();
        tree.MakeFolder(ud + "/Profile 1");
        tree.Write(ud + "/Profile 1/Preferences", R"({"profile": {"name": "Person 2"}})");
        tree.Write(ud + "/Profile 1/Bookmarks", browser_files::chromium_bookmarks);
        tree.Write(ud + "/" + c.file, c.bytes);
        if (c.size) std::filesystem::resize_file(tree.Path(ud + "/" + c.file), c.size);

        Stores stores;
        ASSERT_TRUE(vostrane::browsers::FindStores(tree.Path(ud), false, stores));
        std::vector<std::string> expected;
        if (c.failing == "Local State") expected.push_back(tree.Path(ud + "/Local State"));
        expected.push_back(tree.Path(ud + "/Default/Bookmarks"));
        expected.push_back(tree.Path(ud + "/Profile 1/Bookmarks"));
        EXPECT_EQ(Paths(stores), expected);
        for (const auto& store : stores) {
            SCOPED_TRACE(store->Path());
            Collector seen;
            const StoreSummary summary = store->Probe(seen);
            if (!c.failing.empty() && store->Path() == tree.Path(ud + "/" + c.failing)) {
                EXPECT_EQ(summary.refusal, c.refusal);
                EXPECT_FALSE(summary.bookmarksRead);
                EXPECT_TRUE(seen.seen.empty());
            } else {
                EXPECT_EQ(summary.refusal, Reason::None);
                EXPECT_TRUE(summary.bookmarksRead);
                EXPECT_FALSE(summary.signedIn);
                EXPECT_EQ(seen.seen.size(), std::size_t(fixture.WebAddresses()));
            }
        }
    }
}

#ifndef _WIN32
TEST_F(ChromiumProfile, BrowsersAreFoundWhereEachKeepsItsData) {
    tree.MakeFolder("config");
    for (const char* browser : {"chromium", "google-chrome", "microsoft-edge-beta"}) {
        tree.MakeFolder(std::string("config/") + browser);
        tree.MakeFolder(std::string("config/") + browser + "/Default");
        tree.Write(std::string("config/") + browser + "/Local State", "{}");
        tree.Write(std::string("config/") + browser + "/Default/Bookmarks",
                   browser_files::chromium_bookmarks);
    }
    ::setenv("XDG_CONFIG_HOME", tree.Path("config").c_str(), 1);
    Stores stores;
    for (const std::string& folder : vostrane::browsers::BrowserDataFolders())
        vostrane::browsers::FindStores(folder, true, stores);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Paths(stores),
              (std::vector<std::string>{tree.Path("config/microsoft-edge-beta/Default/Bookmarks"),
                                        tree.Path("config/google-chrome/Default/Bookmarks"),
                                        tree.Path("config/chromium/Default/Bookmarks")}));
}
#endif

}  // namespace
