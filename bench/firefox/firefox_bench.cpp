// Firefox's bookmarks: a convert and a revert of N bookmarks in places.sqlite against the least
// the job needs of SQLite, one SELECT of their addresses and one transaction updating as many
// rows. Each round works on a fresh copy of the same database; medians are printed.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "firefox_store.h"
#include "places_address.h"
#include "timing.h"

namespace {

namespace stdfs = std::filesystem;
using vostrane::browsers::firefox::FirefoxStore;

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "vostrane_firefox_bench: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// What Firefox writes beside an address, for the generated rows.
void UrlHashFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* url = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    sqlite3_result_int64(context, vostrane::browsers::firefox::UrlHash(url));
}
void ReversedHostFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* url = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    sqlite3_result_text(context, vostrane::browsers::firefox::PartsOf(url).reversedHost.c_str(), -1,
                        SQLITE_TRANSIENT);
}

// Firefox's own schema (the database it wrote for the tests), emptied, with `count` bookmarks in
// folders of 100 on the toolbar, each to an address of its own on one of 500 hosts.
void MakeDatabase(const stdfs::path& file, int count) {
    std::ifstream schemaFile(VOSTRANE_FIREFOX_PLACES_SQL);
    std::stringstream schema;
    schema << schemaFile.rdbuf();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_create_function(db, "url_hash", 1, SQLITE_UTF8, nullptr, UrlHashFunction, nullptr,
                            nullptr);
    sqlite3_create_function(db, "reversed_host", 1, SQLITE_UTF8, nullptr, ReversedHostFunction,
                            nullptr, nullptr);
    Check(sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr), db);
    const std::string n = std::to_string(count);
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + n + ") ";
    const std::string sql =
        "PRAGMA journal_mode = WAL; BEGIN; DELETE FROM moz_places; DELETE FROM moz_origins; "
        "DELETE FROM moz_keywords; DELETE FROM moz_historyvisits; "
        "DELETE FROM moz_bookmarks WHERE id > 6; " +
        numbers +
        "INSERT INTO moz_origins (id, prefix, host, frecency) SELECT i + 1, 'https://', 'host' "
        "|| i || '.example', 1 FROM n WHERE i < 500; " +
        numbers +
        "INSERT INTO moz_places (id, url, url_hash, rev_host, guid, origin_id, foreign_count) "
        "SELECT i + 1, url, url_hash(url), reversed_host(url), printf('place%07d', i), "
        "i % 500 + 1, 1 FROM (SELECT i, 'https://host' || (i % 500) || '.example/page/' || i "
        "AS url FROM n); " +
        numbers +
        "INSERT INTO moz_bookmarks (id, type, parent, position, title, dateAdded, lastModified, "
        "guid, syncStatus, syncChangeCounter) SELECT 100 + i, 2, 3, i, 'folder ' || i, 0, 0, "
        "printf('folder%06d', i), 1, 1 FROM n WHERE i < (" +
        n + " + 99) / 100; " + numbers +
        "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, lastModified, "
        "guid, syncStatus, syncChangeCounter) SELECT 1, i + 1, 100 + i / 100, i % 100, "
        "'bookmark ' || i, 0, 0, printf('bkmk%08d', i), 1, 1 FROM n; COMMIT;";
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The database opened with the cache the store gives itself.
sqlite3* OpenAsTheStoreDoes(const stdfs::path& file) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    Check(sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr), db);
    return db;
}

// Every bookmark's address and its row: the one SELECT that both floors begin with.
std::vector<std::pair<sqlite3_int64, std::string>> BookmarkedAddresses(sqlite3* db) {
    std::vector<std::pair<sqlite3_int64, std::string>> rows;
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "SELECT p.id, p.url FROM moz_bookmarks b JOIN moz_places p ON "
                             "p.id = b.fk WHERE b.type = 1",
                             -1, &select, nullptr),
          db);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.emplace_back(sqlite3_column_int64(select, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
    sqlite3_finalize(select);
    return rows;
}

// The floor: every bookmark's address read once, and in one transaction every address row
// changed in place with what Firefox looks it up by (url_hash, rev_host).
void Floor(const stdfs::path& file) {
    sqlite3* db = OpenAsTheStoreDoes(file);
    std::vector<std::pair<sqlite3_int64, std::string>> rows = BookmarkedAddresses(db);
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* update = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "UPDATE moz_places SET url = ?1, url_hash = ?2, rev_host = ?3 "
                             "WHERE id = ?4",
                             -1, &update, nullptr),
          db);
    for (auto& [id, url] : rows) {
        url += "#";
        sqlite3_reset(update);
        sqlite3_bind_text(update, 1, url.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, vostrane::browsers::firefox::UrlHash(url));
        const std::string reversedHost = vostrane::browsers::firefox::PartsOf(url).reversedHost;
        sqlite3_bind_text(update, 3, reversedHost.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 4, id);
        Check(sqlite3_step(update), db);
    }
    sqlite3_finalize(update);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The floor of Firefox's own edit: the same rows changed as when Firefox edits each bookmark's
// address, in the fewest statements and knowing in advance what a store must look up. Every
// address read once; in one transaction a new row for each bookmarked address beside the old
// one (same origin, ids known), every bookmark pointed at it, and the old rows' counts lowered.
void EditFloor(const stdfs::path& file) {
    sqlite3* db = OpenAsTheStoreDoes(file);
    sqlite3_create_function(db, "url_hash", 1, SQLITE_UTF8, nullptr, UrlHashFunction, nullptr,
                            nullptr);
    BookmarkedAddresses(db);
    Check(sqlite3_exec(db,
                       "BEGIN IMMEDIATE; "
                       "CREATE TEMP TABLE last AS SELECT max(id) AS id FROM moz_places; "
                       "INSERT INTO moz_places (id, url, url_hash, rev_host, hidden, frecency, "
                       "recalc_frecency, recalc_alt_frecency, guid, origin_id, foreign_count) "
                       "SELECT p.id + l.id, p.url || '#', url_hash(p.url || '#'), p.rev_host, 0, "
                       "-1, 1, 1, printf('edit%08d', p.id), p.origin_id, p.foreign_count "
                       "FROM moz_places p, temp.last l WHERE p.foreign_count > 0; "
                       "UPDATE moz_bookmarks SET fk = fk + (SELECT id FROM temp.last), "
                       "lastModified = 1, syncChangeCounter = syncChangeCounter + 1 "
                       "WHERE type = 1; "
                       "UPDATE moz_places SET foreign_count = 0, recalc_frecency = 1, "
                       "recalc_alt_frecency = 1 WHERE id <= (SELECT id FROM temp.last) AND "
                       "foreign_count > 0; "
                       "COMMIT;",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    bench::BookmarkRuns runs{10000, 7,
                             (stdfs::temp_directory_path() / "vostrane-firefox-bench").string()};
    CLI::App app(
        "Firefox's bookmarks converted and reverted in places.sqlite, against one SELECT "
        "and one transaction (docs/benchmark.md)",
        "vostrane_firefox_bench");
    bench::AddBookmarkOptions(app, runs);
    if (const std::optional<int> status = bench::ParseCommandLine(app, argc, argv)) return *status;
    const stdfs::path work = runs.work;
    stdfs::remove_all(work);
    stdfs::create_directories(work / "profile");
    const stdfs::path original = work / "original.sqlite";
    const stdfs::path places = work / "profile" / "places.sqlite";
    MakeDatabase(original, runs.bookmarks);

    bench::Times floor, editFloor, convert, revert;
    vostrane::browsers::StoreObserver silent;
    FirefoxStore store(places.string(), (work / "profile").string());
    for (std::size_t round = 0; round < runs.repeat; ++round) {
        // Interleaved, each on a fresh copy, so that the page cache serves each alike.
        stdfs::copy_file(original, places, stdfs::copy_options::overwrite_existing);
        floor.Add([&] { Floor(places); });
        stdfs::copy_file(original, places, stdfs::copy_options::overwrite_existing);
        editFloor.Add([&] { EditFloor(places); });
        stdfs::copy_file(original, places, stdfs::copy_options::overwrite_existing);
        for (const auto direction : {vostrane::Direction::Convert, vostrane::Direction::Revert}) {
            vostrane::Reason refusal{};
            (direction == vostrane::Direction::Convert ? convert : revert).Add([&] {
                refusal = store.Rewrite(direction, {}, silent).refusal;
            });
            if (refusal != vostrane::Reason::None) {
                std::fprintf(stderr, "vostrane_firefox_bench: %s\n",
                             vostrane::DescribeReason(refusal));
                return 1;
            }
        }
    }
    std::printf("%d bookmarks, median of %zu rounds\n", runs.bookmarks, runs.repeat);
    bench::PrintAgainstFloor({{"floor: one SELECT, one transaction of UPDATEs", &floor},
                              {"floor of Firefox's edit", &editFloor},
                              {"convert", &convert},
                              {"revert", &revert}});
    std::printf("\n");
    bench::PrintAgainstFloor({{"floor of Firefox's edit", &editFloor}, {"convert", &convert}});
    stdfs::remove_all(work);
    return 0;
}
