// A Firefox profile's places.sqlite: what a rewrite leaves in it, what it refuses and why, what a
// kill leaves, and which stores an argument names. The databases are the ones Firefox itself
// wrote (firefox_files.h); what each bookmark must come to is taken from how
// make_firefox_fixtures.py made them (fixture_bookmarks.h): from Firefox's own edit of each
// routed bookmark.
#include "firefox_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sqlite_kill.h"
#endif

#include "generated_tree.h"
#include "firefox_files.h"
#include "firefox_profiles.h"
#include "fixture_bookmarks.h"
#include "places_address.h"
#include "places_fixture.h"
#include "running_firefox.h"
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
using vostrane::browsers::RewriteOptions;
using vostrane::browsers::Stores;
using vostrane::browsers::StoreSummary;
using vostrane::browsers::firefox::FirefoxStore;

// Each user-visible bookmark (not a tag's entry): its guid, title, address and the address's row.
const char kBookmarks[] =
    "SELECT b.guid, b.title, p.url, b.fk FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk "
    "WHERE b.type = 1 AND b.parent NOT IN (SELECT id FROM moz_bookmarks WHERE parent = "
    "(SELECT id FROM moz_bookmarks WHERE guid = 'tags________')) ORDER BY b.guid";
// Everything a rewrite may touch, to tell that a refused one touched nothing.
const char kEverything[] =
    "SELECT 'b', id, fk, lastModified, syncChangeCounter FROM moz_bookmarks UNION ALL "
    "SELECT 'p', id, url, url_hash, foreign_count FROM moz_places UNION ALL "
    "SELECT 'o', id, prefix, host, NULL FROM moz_origins UNION ALL "
    "SELECT 'k', id, keyword, place_id, NULL FROM moz_keywords";

class FirefoxProfile : public ::testing::Test {
protected:
    void SetUp() override { MakeProfile("p", firefox_files::firefox_places); }

    void MakeProfile(const std::string& profile, const std::string& sql) {
        tree.MakeFolder(profile);
        WritePlaces(tree.Path(profile + "/places.sqlite"), sql);
    }

    std::string Places(const std::string& profile = "p") const {
        return tree.Path(profile + "/places.sqlite");
    }

    StoreSummary Rewrite(Direction direction, Collector& seen, RewriteOptions options = {},
                         const std::string& profile = "p") {
        return FirefoxStore(Places(profile), tree.Path(profile)).Rewrite(direction, options, seen);
    }

    Rows Snapshot(const std::string& profile = "p") const {
        return Database(Places(profile)).Query(kEverything);
    }

    const fixture_bookmarks::FixtureSet& fixture = fixture_bookmarks::Firefox();
    // The fixture's bookmarks by title, and what a convert does to each.
    const ExpectedByName convertOutcomes = ConvertedOf(fixture);
    TestTree tree;
};

TEST(PlacesAddress, HashHostAndOriginAreFirefoxsOwn) {
    using vostrane::browsers::firefox::PartsOf;
    using vostrane::browsers::firefox::UrlHash;
    int checked = 0;
    for (const std::string* sql :
         {&firefox_files::firefox_places, &firefox_files::firefox_places_routed}) {
        for (const auto& row : QueryFixture(*sql, "SELECT url, url_hash FROM moz_places")) {
            SCOPED_TRACE(row[0]);
            EXPECT_EQ(std::to_string(UrlHash(row[0])), row[1]);
            ++checked;
        }
        // Rows Firefox made for a bookmark (the visited ones came of the history's own code,
        // which spells rev_host without the port).
        for (const auto& row :
             QueryFixture(*sql,
                          "SELECT p.url, p.rev_host, o.prefix, o.host FROM moz_places p "
                          "JOIN moz_origins o ON o.id = p.origin_id WHERE p.visit_count = 0 "
                          "AND p.url LIKE 'http%'")) {
            SCOPED_TRACE(row[0]);
            const auto parts = PartsOf(row[0]);
            EXPECT_EQ(parts.reversedHost, row[1]);
            EXPECT_EQ(parts.prefix, row[2]);
            EXPECT_EQ(parts.hostAndPort, row[3]);
        }
    }
    EXPECT_GT(checked, 30);
}

TEST_F(FirefoxProfile, ConvertMovesEachBookmarkAsFirefoxDoes) {
    if (fixtures::kNetworkSuffix != fixture_bookmarks::Firefox().suffix)
        GTEST_SKIP() << "Firefox's database was routed to " << fixture_bookmarks::Firefox().suffix;
    const Rows before = Database(Places()).Query(kBookmarks);
    const Rows visitsBefore = Database(Places()).Query("SELECT * FROM moz_historyvisits");
    Collector converted;
    const StoreSummary summary = Rewrite(Direction::Convert, converted);
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_TRUE(summary.bookmarksRead);

    ASSERT_EQ(converted.seen.size(), convertOutcomes.size());
    for (const auto& [title, expected] : convertOutcomes) {
        SCOPED_TRACE(title);
        const Seen& seen = converted.seen[title];
        EXPECT_EQ(seen.result.outcome, expected.outcome);
        EXPECT_EQ(seen.result.addressRefusal, expected.refusal);
        EXPECT_EQ(seen.result.address == seen.bookmark.address,
                  expected.outcome != BookmarkOutcome::Changed);
    }
    EXPECT_EQ(converted.seen["日本"].bookmark.folders, fixture.Titled("日本").folders);

    // Every bookmark holds the address Firefox's own edit gave it, and so does the keyword.
    Database db(Places());
    const Rows routed = QueryFixture(firefox_files::firefox_places_routed, kBookmarks);
    const Rows after = db.Query(kBookmarks);
    ASSERT_EQ(after.size(), routed.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i][0], routed[i][0]);
        EXPECT_EQ(after[i][2], routed[i][2]) << after[i][1];
    }
    const char kKeywordAddress[] =
        "SELECT k.keyword, p.url FROM moz_keywords k JOIN moz_places p ON p.id = k.place_id";
    EXPECT_EQ(db.Query(kKeywordAddress),
              QueryFixture(firefox_files::firefox_places_routed, kKeywordAddress));
    // The tags follow the bookmark.
    const fixture_bookmarks::Bookmark& tagged = fixture.Titled("検索");
    ASSERT_FALSE(tagged.tags.empty());
    Rows tags;
    for (const std::string& tag : std::set<std::string>(tagged.tags.begin(), tagged.tags.end()))
        tags.push_back({tag});
    EXPECT_EQ(db.Query("SELECT t.title FROM moz_bookmarks e JOIN moz_bookmarks t ON t.id = "
                       "e.parent JOIN moz_places p ON p.id = e.fk WHERE t.parent = (SELECT id "
                       "FROM moz_bookmarks WHERE guid = 'tags________') AND p.url = '" +
                       tagged.Address(fixtures::kNetworkSuffix) + "' ORDER BY t.title"),
              tags);
    // Each row counts what points at it; the old rows and their history are still there.
    EXPECT_TRUE(db.Query("SELECT id FROM moz_places WHERE foreign_count != (SELECT count(*) "
                         "FROM moz_bookmarks WHERE fk = moz_places.id) + (SELECT count(*) FROM "
                         "moz_keywords WHERE place_id = moz_places.id)")
                    .empty());
    EXPECT_EQ(db.Query("SELECT * FROM moz_historyvisits"), visitsBefore);
    for (const auto& row : before)
        EXPECT_EQ(db.Query("SELECT url FROM moz_places WHERE id = " + row[3]), Rows{{row[2]}});
    // Sync sees each changed bookmark as changed, and Firefox recomputes what it derives.
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool changed = before[i][3] != after[i][3];
        EXPECT_EQ(changed, convertOutcomes.at(after[i][1]).outcome == BookmarkOutcome::Changed);
        EXPECT_EQ(db.Query("SELECT syncChangeCounter FROM moz_bookmarks WHERE guid = '" +
                           after[i][0] + "'")[0][0],
                  std::to_string(
                      std::stoi(QueryFixture(firefox_files::firefox_places,
                                             "SELECT syncChangeCounter FROM moz_bookmarks WHERE "
                                             "guid = '" +
                                                 after[i][0] + "'")[0][0]) +
                      (changed ? 1 : 0)));
    }
    EXPECT_TRUE(db.Query("SELECT p.id FROM moz_places p JOIN moz_bookmarks b ON b.fk = p.id "
                         "WHERE p.recalc_frecency != 1 AND p.url LIKE 'http%'")
                    .empty());
    EXPECT_TRUE(db.Query("SELECT id FROM moz_places WHERE length(guid) != 12 OR origin_id IS NULL "
                         "OR origin_id NOT IN (SELECT id FROM moz_origins)")
                    .empty());
    EXPECT_EQ(db.Query("PRAGMA integrity_check"), Rows{{"ok"}});

    // Nothing left to do the second time.
    Collector again;
    Rewrite(Direction::Convert, again);
    for (const auto& [title, seen] : again.seen)
        EXPECT_NE(seen.result.outcome, BookmarkOutcome::Changed) << title;
}

// The store hands SQLite its moves under a name of its own: a table of that name in the
// database, as anyone may make one, steers none of the changes.
TEST_F(FirefoxProfile, ATableOfTheDatabaseStandsInForNothing) {
    if (fixtures::kNetworkSuffix != fixture_bookmarks::Firefox().suffix)
        GTEST_SKIP() << "Firefox's database was routed to " << fixture_bookmarks::Firefox().suffix;
    Database(Places()).Execute(
        "CREATE TABLE vostrane_moves (old, url, url_hash, prefix, host, rev_host, guid, new, "
        "existed, moved, first, arriving, first_of_origin); INSERT INTO vostrane_moves SELECT "
        "id, 'http://elsewhere/', 0, 'http://', 'elsewhere', '.erehwesle', 'xxxxxxxxxxxx', 1, 1, "
        "1000, 1, 1000, 1 FROM moz_places");
    Collector converted;
    EXPECT_EQ(Rewrite(Direction::Convert, converted).refusal, Reason::None);
    const Rows routed = QueryFixture(firefox_files::firefox_places_routed, kBookmarks);
    const Rows after = Database(Places()).Query(kBookmarks);
    ASSERT_EQ(after.size(), routed.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i][2], routed[i][2]);
    EXPECT_TRUE(Database(Places())
                    .Query("SELECT id FROM moz_places WHERE foreign_count != (SELECT count(*) "
                           "FROM moz_bookmarks WHERE fk = moz_places.id) + (SELECT count(*) FROM "
                           "moz_keywords WHERE place_id = moz_places.id)")
                    .empty());
}

TEST_F(FirefoxProfile, RevertGivesTheOriginalAddressesBackByteForByte) {
    const Rows original = Database(Places()).Query(kBookmarks);
    Collector converted, reverted;
    Rewrite(Direction::Convert, converted);
    EXPECT_EQ(Rewrite(Direction::Revert, reverted).refusal, Reason::None);
    // The bookmarks point at their old rows again.
    EXPECT_EQ(Database(Places()).Query(kBookmarks), original);

    // So does Firefox's own routed database, whose rows this program did not make.
    MakeProfile("routed", firefox_files::firefox_places_routed);
    Collector routed;
    EXPECT_EQ(Rewrite(Direction::Revert, routed, {}, "routed").refusal, Reason::None);
    const Rows back = Database(Places("routed")).Query(kBookmarks);
    ASSERT_EQ(back.size(), original.size());
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i][2], original[i][2]);
}

TEST_F(FirefoxProfile, ProbeCountsRoutedBookmarks) {
    MakeProfile("routed", firefox_files::firefox_places_routed);
    Collector probed;
    const StoreSummary summary = FirefoxStore(Places("routed"), tree.Path("routed")).Probe(probed);
    EXPECT_EQ(summary.refusal, Reason::None);
    EXPECT_EQ(summary.routed, fixture.Routed());
    EXPECT_EQ(summary.notRouted, fixture.WebAddresses() - fixture.Routed());
    for (const auto& [title, expected] : convertOutcomes)
        EXPECT_EQ(probed.seen[title].routed, expected.outcome == BookmarkOutcome::Changed) << title;
    // Nothing is left beside the database either.
    EXPECT_FALSE(tree.Exists("routed/places.sqlite-wal"));
    EXPECT_FALSE(tree.Exists("routed/places.sqlite-shm"));
}

TEST_F(FirefoxProfile, DryRunTellsAndWritesNothing) {
    const Rows before = Snapshot();
    Collector seen;
    RewriteOptions options;
    options.dryRun = true;
    EXPECT_EQ(Rewrite(Direction::Convert, seen, options).refusal, Reason::None);
    EXPECT_EQ(seen.seen["日本"].result.outcome, BookmarkOutcome::Changed);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FirefoxProfile, RefusedStoresAreLeftAsTheyWere) {
    struct Case {
        const char* name;
        Reason refusal;
        bool bookmarksRead;
    };
    const Case cases[] = {
        {"firefox running", Reason::BrowserRunning, true},
        {"an address hash of another version", Reason::AddressHashMismatch, true},
        {"a failing change", Reason::CannotCommit, true},
        {"a damaged page", Reason::CannotCommit, true},
        {"not Firefox's database", Reason::NotBookmarks, false},
        {"damaged", Reason::NotBookmarks, false},
        {"synced, and synced stores to be left alone", Reason::Synced, true},
        {"folders that hold one another", Reason::Damaged, false},
        {"a root detached below its own folder", Reason::Damaged, false},
        {"folders a thousand deep", Reason::TooDeep, false},
    };
    int profiles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string profile = "q" + std::to_string(++profiles);
        MakeProfile(profile, firefox_files::firefox_places);
        const std::string name = c.name;
        std::unique_ptr<RunningFirefox> running;
        if (name == "firefox running")
            running = std::make_unique<RunningFirefox>(tree.Path(profile));
        if (name == "an address hash of another version")
            Database(Places(profile))
                .Execute(
                    "UPDATE moz_places SET url_hash = url_hash + 1 WHERE url = "
                    "'file:///C:/docs/a.html'");
        // The last address to change cannot be written: the ones before it go back too.
        if (name == "a failing change")
            Database(Places(profile))
                .Execute(
                    "CREATE TRIGGER refuse BEFORE INSERT ON moz_places WHEN NEW.url LIKE "
                    "'https://m.example%' BEGIN SELECT RAISE(ABORT, 'no'); END");
        // A page that the change would not write into, damaged as a failing disk leaves one: the
        // bookmarks still read, and nothing is written into the database.
        if (name == "a damaged page") {
            const Rows offset = Database(Places(profile))
                                    .Query(
                                        "SELECT (rootpage - 1) * (SELECT page_size FROM "
                                        "pragma_page_size()) FROM sqlite_master WHERE name = "
                                        "'moz_bookmarks_dateaddedindex'");
            std::string bytes = tree.Read(profile + "/places.sqlite");
            bytes.at(std::stoul(offset.at(0).at(0))) = '\x07';  // no kind of b-tree page
            tree.Write(profile + "/places.sqlite", bytes);
        }
        if (name == "not Firefox's database") {
            tree.Write(profile + "/places.sqlite", "");
            Database(Places(profile)).Execute("CREATE TABLE moz_places (url TEXT)");
        }
        if (name == "damaged") tree.Write(profile + "/places.sqlite", std::string(4096, '\x5a'));
        // The root made a child of the toolbar it holds, as no Firefox leaves it.
        if (name == "folders that hold one another")
            Database(Places(profile))
                .Execute(
                    "UPDATE moz_bookmarks SET parent = (SELECT id FROM moz_bookmarks WHERE guid = "
                    "'toolbar_____') WHERE guid = 'root________'");
        // The toolbar made a child of its own folder: Firefox repairs it and shows every
        // bookmark, where a walk from the root would never reach the toolbar's.
        if (name == "a root detached below its own folder")
            Database(Places(profile))
                .Execute(
                    "UPDATE moz_bookmarks SET parent = (SELECT id FROM moz_bookmarks WHERE title = "
                    "'仕事 😀') WHERE guid = 'toolbar_____'");
        if (name == "folders a thousand deep")
            Database(Places(profile))
                .Execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "1000) "
                    "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) "
                    "SELECT 100000 + i, 2, CASE i WHEN 1 THEN (SELECT id FROM moz_bookmarks WHERE "
                    "guid = 'toolbar_____') ELSE 99999 + i END, 99, 'f' || i, 'deep' || i FROM n");
        RewriteOptions options;
        // Firefox Sync marks each bookmark it has uploaded.
        if (name == "synced, and synced stores to be left alone") {
            Database(Places(profile))
                .Execute("UPDATE moz_bookmarks SET syncStatus = 2 WHERE guid = 'toolbar_____'");
            options.leaveSynced = true;
        }
        const std::string bytes = tree.Read(profile + "/places.sqlite");
        const Rows before = c.bookmarksRead ? Snapshot(profile) : Rows{};

        Collector seen;
        const StoreSummary summary = Rewrite(Direction::Convert, seen, options, profile);
        EXPECT_EQ(summary.refusal, c.refusal);
        EXPECT_EQ(summary.syncs, c.refusal == Reason::Synced);
        EXPECT_EQ(summary.bookmarksRead, c.bookmarksRead);
        if (!c.bookmarksRead) {
            EXPECT_EQ(seen.count, 0);
            EXPECT_EQ(tree.Read(profile + "/places.sqlite"), bytes);
            continue;
        }
        EXPECT_EQ(Snapshot(profile), before);
        ASSERT_EQ(seen.seen.size(), convertOutcomes.size());
        for (const auto& [title, expected] : convertOutcomes) {
            const auto& result = seen.seen[title].result;
            if (expected.outcome == BookmarkOutcome::Changed) {
                EXPECT_EQ(result.outcome, BookmarkOutcome::Failed) << title;
                EXPECT_EQ(result.storeRefusal, c.refusal) << title;
                EXPECT_EQ(result.address, seen.seen[title].bookmark.address) << title;
            }
        }
    }
}

// A running Firefox keeps its database to itself (its locking mode is exclusive), its latest
// changes in the write-ahead log: read from a copy of both, every bookmark is told as Firefox
// holds it, each that needed a change with the running browser's reason, and nothing changes.
TEST_F(FirefoxProfile, ARunningFirefoxsBookmarksAreReadFromACopy) {
    const RunningFirefox running(tree.Path("p"));
    Database firefox(Places());
    firefox.Execute("PRAGMA locking_mode = EXCLUSIVE");
    firefox.Execute("UPDATE moz_bookmarks SET title = '日本 (今)' WHERE title = '日本'");
    const Rows before = firefox.Query(kEverything);

    Collector probed;
    const StoreSummary summary = FirefoxStore(Places(), tree.Path("p")).Probe(probed);
    EXPECT_TRUE(summary.bookmarksRead);
    EXPECT_EQ(summary.refusal, Reason::BrowserRunning);
    EXPECT_EQ(summary.notRouted, fixture.WebAddresses());
    EXPECT_EQ(probed.seen.count("日本 (今)"), 1u);
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "rewrite");
        Collector seen;
        RewriteOptions options;
        options.dryRun = dryRun;
        EXPECT_EQ(Rewrite(Direction::Convert, seen, options).refusal, Reason::BrowserRunning);
        EXPECT_EQ(seen.count, fixture.Count());
        EXPECT_EQ(seen.seen["日本 (今)"].result.outcome, BookmarkOutcome::Failed);
        EXPECT_EQ(seen.seen["日本 (今)"].result.storeRefusal, Reason::BrowserRunning);
    }
    EXPECT_EQ(firefox.Query(kEverything), before);
}

#ifndef _WIN32
// Reading a profile writes nothing: a database closed cleanly gets nothing beside it, and one that
// Firefox left with changes still in its write-ahead log is read with them, its log left as it was.
TEST_F(FirefoxProfile, ProbeAndDryRunWriteNothing) {
    MakeProfile("logged", firefox_files::firefox_places);
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(Places("logged").c_str(), &db);
        sqlite3_exec(
            db,
            "PRAGMA wal_autocheckpoint = 0; UPDATE moz_bookmarks SET title = '日本 (ログ)' "
            "WHERE title = '日本'",
            nullptr, nullptr, nullptr);
        ::_exit(0);  // not closed, so the change stays in the log
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(tree.Exists("logged/places.sqlite-wal"));

    for (const std::string profile : {"p", "logged"}) {
        SCOPED_TRACE(profile);
        const std::vector<std::string> files = tree.Files();
        auto bytes = [&](const char* suffix) {
            const std::string file = profile + "/places.sqlite" + suffix;
            return tree.Exists(file) ? tree.Read(file) : std::string();
        };
        const std::string database = bytes("");
        const std::string log = bytes("-wal");
        Collector probed;
        EXPECT_EQ(FirefoxStore(Places(profile), tree.Path(profile)).Probe(probed).refusal,
                  Reason::None);
        Collector foretold;
        RewriteOptions dryRun;
        dryRun.dryRun = true;
        EXPECT_EQ(Rewrite(Direction::Convert, foretold, dryRun, profile).refusal, Reason::None);
        EXPECT_EQ(bytes(""), database);
        EXPECT_EQ(bytes("-wal"), log);
        const bool logged = profile == "logged";
        if (!logged) {
            EXPECT_EQ(tree.Files(), files);
        }
        EXPECT_EQ(probed.seen.count("日本 (ログ)"), logged ? 1u : 0u);
        EXPECT_EQ(foretold.seen.count("日本 (ログ)"), logged ? 1u : 0u);
    }
}

// A database without the write bit is left alone, as a read-only shortcut file is, whoever runs
// the program; a dry run says so too.
TEST_F(FirefoxProfile, AReadOnlyDatabaseIsLeftAlone) {
    const Rows before = Snapshot();
    ASSERT_EQ(::chmod(Places().c_str(), 0444), 0);
    for (const bool dryRun : {true, false}) {
        Collector seen;
        RewriteOptions options;
        options.dryRun = dryRun;
        EXPECT_EQ(Rewrite(Direction::Convert, seen, options).refusal, Reason::ReadOnly);
        EXPECT_EQ(seen.seen["日本"].result.outcome, BookmarkOutcome::Failed);
    }
    ::chmod(Places().c_str(), 0644);
    EXPECT_EQ(Snapshot(), before);
}

#endif

#ifndef _WIN32
// The address Firefox names this computer by in its `lock` link: the first its name resolves to.
std::string OwnAddress() {
    char host[256] = {};
    EXPECT_EQ(::gethostname(host, sizeof host - 1), 0);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    EXPECT_EQ(::getaddrinfo(host, nullptr, &hints, &found), 0) << host;
    char text[INET_ADDRSTRLEN] = {};
    if (found)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
                    sizeof text);
    ::freeaddrinfo(found);
    return text;
}

// Firefox leaves the link behind when it ends: "<address>:+<pid>". A link naming another
// computer may be held there, on a profile share, whatever becomes of a process of that number.
TEST_F(FirefoxProfile, LockLinkCountsWhileItsProcessLivesOrNamesAnotherComputer) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string own = OwnAddress();
    const struct {
        std::string address;
        pid_t pid;
        Reason refusal;
    } cases[] = {
        {own, ::getpid(), Reason::BrowserRunning},
        {"192.0.2.7", ended, Reason::BrowserRunning},
        {"2001:db8::7", ended, Reason::BrowserRunning},
        {own, ended, Reason::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.pid));
        const Rows before = Snapshot();
        ASSERT_EQ(::symlink((c.address + ":+" + std::to_string(c.pid)).c_str(),
                            tree.Path("p/lock").c_str()),
                  0);
        Collector seen;
        EXPECT_EQ(Rewrite(Direction::Convert, seen).refusal, c.refusal);
        EXPECT_EQ(Snapshot() == before, c.refusal != Reason::None);
        ::unlink(tree.Path("p/lock").c_str());
    }
}

TEST_F(FirefoxProfile, AKillInTheTransactionLeavesTheBookmarksAsTheyWere) {
    const Rows before = Database(Places()).Query(kBookmarks);
    for (const int killAt : {1, 4, 12, 0}) {
        SCOPED_TRACE(killAt);
        const pid_t child = ::fork();
        if (child == 0) {
            sqlite_kill::KillInNextTransaction(killAt);
            Collector seen;
            Rewrite(Direction::Convert, seen);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        Database db(Places());
        EXPECT_EQ(db.Query(kBookmarks), before);
        EXPECT_EQ(db.Query("PRAGMA integrity_check"), Rows{{"ok"}});
    }
    Collector seen;
    EXPECT_EQ(Rewrite(Direction::Convert, seen).refusal, Reason::None);
    EXPECT_NE(Database(Places()).Query(kBookmarks), before);
}
#endif

// A walk over a profile share finds a profile by where it lies; the store then works only on the
// folder the walk entered, not on whatever a link put in its place since leads to.
TEST_F(FirefoxProfile, AWalkedProfileIsFirefoxsAndStaysTheFolderTheWalkFound) {
    for (const char* folder : {"share", "share/Firefox", "share/Firefox/Profiles",
                               "share/Thunderbird", "share/Thunderbird/Profiles"})
        tree.MakeFolder(folder);
    MakeProfile("share/Firefox/Profiles/a", firefox_files::firefox_places);
    MakeProfile("share/Thunderbird/Profiles/t", firefox_files::firefox_places);
    auto found = [&](const std::string& profile, Stores& stores) {
        vostrane::fs::Folder folder;
        EXPECT_EQ(folder.Open(tree.Path(profile)), vostrane::fs::OpenStatus::Opened);
        return vostrane::browsers::FindWalkedStores(folder, stores);
    };
    Stores stores;
    EXPECT_FALSE(found("share/Thunderbird/Profiles/t", stores));
    // A profile folder by its content, but not where Firefox keeps them.
    EXPECT_FALSE(found("p", stores));
#ifndef _WIN32
    // Another profile's database linked in: not even looked at (Wine lists a linked file as a
    // plain one).
    MakeProfile("theirs", firefox_files::firefox_places);
    tree.MakeFolder("share/Firefox/Profiles/w");
    ASSERT_TRUE(tree.Link(Places("theirs"), "share/Firefox/Profiles/w/places.sqlite", false));
    EXPECT_FALSE(found("share/Firefox/Profiles/w", stores));
#endif
    ASSERT_TRUE(found("share/Firefox/Profiles/a", stores));
    ASSERT_EQ(stores.size(), 1u);

    tree.MakeFolder("elsewhere");
    MakeProfile("elsewhere/b", firefox_files::firefox_places);
    ASSERT_EQ(std::rename(tree.Path("share/Firefox/Profiles/a").c_str(),
                          tree.Path("share/Firefox/Profiles/a-old").c_str()),
              0);
    if (!tree.Link(tree.Path("elsewhere/b"), "share/Firefox/Profiles/a", true))
        GTEST_SKIP() << "no links here";
    const Rows before = Snapshot("elsewhere/b");
    Collector seen;
    EXPECT_EQ(stores[0]->Rewrite(Direction::Convert, {}, seen).refusal, Reason::FolderReplaced);
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(Snapshot("elsewhere/b"), before);
}

TEST_F(FirefoxProfile, ArgumentsAreToldByContent) {
    // profiles.ini as Firefox writes it, with profiles that lead elsewhere.
    tree.MakeFolder("data");
    tree.MakeFolder("data/Profiles");
    MakeProfile("data/Profiles/a.default-release", firefox_files::firefox_places);
    MakeProfile("data/Profiles/b", firefox_files::firefox_places);
    tree.MakeFolder("data/Profiles/never-started");
    tree.Write("data/profiles.ini",
               "[Install4F96D1932A9F858E]\nDefault=Profiles/a.default-release\nLocked=1\n\n"
               "[Profile2]\nName=elsewhere\nIsRelative=0\nPath=" +
                   tree.Path("p") +
                   "\n\n[Profile1]\nName=b\nIsRelative=1\nPath=Profiles/b\n\n"
                   "[Profile0]\nName=default-release\nIsRelative=1\n"
                   "Path=Profiles/a.default-release\nDefault=1\n\n"
                   "[Profile3]\nName=climbs\nIsRelative=1\nPath=../p\n\n"
                   "[Profile4]\nName=new\nIsRelative=1\nPath=Profiles/never-started\n\n"
                   "[General]\nStartWithLastProfile=1\nVersion=2\n");
    tree.MakeFolder("plain");
    Database(tree.Path("plain/other.sqlite")).Execute("CREATE TABLE t (x)");
    // 表, whose code page 932 spelling ends in the byte of '\': what follows it is no name of its
    // own.
    const std::string kNotPlaces = "plain/\xE8\xA1\xA8places.sqlite";
    tree.Write(kNotPlaces, "no database");
    // A profile is told by its database's name, so that one that cannot be read is named with
    // its reason; a database under another name by its content.
    tree.MakeFolder("damaged");
    tree.Write("damaged/places.sqlite", std::string(4096, '\x5a'));
    tree.MakeFolder("empty");
    tree.Write("empty/places.sqlite", "");

    struct Case {
        std::string argument;
        std::vector<std::string> profiles;
    };
    const Case cases[] = {
        {"data", {"data/Profiles/b", "data/Profiles/a.default-release"}},
        {"p", {"p"}},
        {"p/places.sqlite", {"p"}},
        {"plain", {}},
        {"plain/other.sqlite", {}},
        {kNotPlaces, {}},
        {"damaged", {"damaged"}},
        {"damaged/places.sqlite", {"damaged"}},
        {"empty", {"empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Stores stores;
        EXPECT_EQ(vostrane::browsers::FindStores(tree.Path(c.argument), false, stores),
                  !c.profiles.empty());
        std::vector<std::string> found;
        for (const auto& store : stores) found.push_back(store->Profile());
        std::vector<std::string> expected;
        for (const std::string& profile : c.profiles) expected.push_back(tree.Path(profile));
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
