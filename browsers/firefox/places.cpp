#include "places.h"

#include <sqlite3.h>

#include <chrono>
#include <random>
#include <unordered_map>

#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

constexpr std::int64_t kBookmarkType = 1;
constexpr char kRootGuid[] = "root________";
constexpr char kTagsGuid[] = "tags________";

// Firefox keeps times in microseconds since 1970, to the millisecond.
std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

// Twelve characters of URL-safe Base64 over nine random bytes, as Firefox makes its guids.
std::string NewGuid() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static std::random_device device;
    std::string guid;
    for (int group = 0; group < 3; ++group) {
        const std::uint32_t bits = device() & 0xFFFFFF;
        for (int shift = 18; shift >= 0; shift -= 6) guid += kAlphabet[(bits >> shift) & 0x3F];
    }
    return guid;
}

struct Row {
    std::int64_t id;
    std::int64_t type;
    std::string title;
    std::string guid;
    std::int64_t place;
    bool hasUrl;
    std::string url;
    std::int64_t urlHash;
};

}  // namespace

PlacesOpen Places::Open(const std::string& path, PlacesAccess access) {
    if (m_database.Open(path, access != PlacesAccess::Read) != SQLITE_OK)
        return PlacesOpen::Unreadable;
    // Firefox's pages are 32 KiB: SQLite's default cache holds some 60 of them, too few for the
    // indexes that each moved bookmark touches.
    m_database.Execute("PRAGMA cache_size = -65536");
    const bool write = access == PlacesAccess::Write && !m_database.ReadOnly();
    int result = m_database.Execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_inTransaction = result == SQLITE_OK;
    if (result == SQLITE_OK) {
        Statement tables(m_database,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                         "('moz_places', 'moz_bookmarks', 'moz_origins', 'moz_keywords')");
        result = tables.Prepared() ? tables.Step() : m_database.LastError();
        if (result == SQLITE_ROW)
            return tables.Integer(0) == 4 ? PlacesOpen::Opened : PlacesOpen::NotPlaces;
    }
    switch (result & 0xFF) {
    case SQLITE_NOTADB: return PlacesOpen::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return PlacesOpen::Busy;
    default: return PlacesOpen::Unreadable;
    }
}

bool Places::ReadBookmarks(std::vector<PlacesBookmark>& bookmarks) {
    Statement select(m_database,
                     "SELECT b.id, b.type, b.parent, b.title, b.guid, b.fk, p.url, p.url_hash "
                     "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                     "ORDER BY b.parent, b.position, b.id");
    if (!select.Prepared()) return false;
    std::vector<Row> rows;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> children;
    std::size_t root = SIZE_MAX;
    int result;
    while ((result = select.Step()) == SQLITE_ROW) {
        rows.push_back(Row{select.Integer(0), select.Integer(1), std::string(select.Text(3)),
                           std::string(select.Text(4)), select.Integer(5), !select.IsNull(6),
                           std::string(select.Text(6)), select.Integer(7)});
        if (rows.back().guid == kRootGuid) root = rows.size() - 1;
        children[select.Integer(2)].push_back(rows.size() - 1);
    }
    if (result != SQLITE_DONE) return false;
    if (root == SIZE_MAX) return true;

    // Depth first, a folder's children by position: the order of Firefox's own tree. The tags'
    // folders hold no bookmarks of their own, only each tagged address again.
    std::vector<std::string> folders;
    struct Level {
        const std::vector<std::size_t>* rows;
        std::size_t next;
    };
    static const std::vector<std::size_t> kNone;
    auto childrenOf = [&](std::int64_t id) -> const std::vector<std::size_t>* {
        const auto found = children.find(id);
        return found == children.end() ? &kNone : &found->second;
    };
    std::vector<Level> stack{{childrenOf(rows[root].id), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.rows->size()) {
            stack.pop_back();
            if (!folders.empty()) folders.pop_back();
            continue;
        }
        const Row& row = rows[(*level.rows)[level.next++]];
        if (row.type == kBookmarkType) {
            if (row.hasUrl)
                bookmarks.push_back({row.place, folders, row.title, row.url, row.urlHash});
        } else if (row.guid != kTagsGuid && children.count(row.id)) {
            folders.push_back(row.title);
            stack.push_back({childrenOf(row.id), 0});
        }
    }
    return true;
}

bool Places::MoveAndCommit(const std::vector<PlaceMove>& moves) {
    if (!m_inTransaction) return false;
    Statement findPlace(m_database, "SELECT id FROM moz_places WHERE url_hash = ?1 AND url = ?2");
    Statement findOrigin(m_database, "SELECT id FROM moz_origins WHERE prefix = ?1 AND host = ?2");
    // New rows as Firefox makes them: its frecency and the origin's left for Firefox to compute.
    Statement addOrigin(m_database,
                        "INSERT INTO moz_origins (prefix, host, frecency, recalc_frecency, "
                        "recalc_alt_frecency) VALUES (?1, ?2, -1, 1, 1)");
    Statement addPlace(m_database,
                       "INSERT INTO moz_places (url, url_hash, rev_host, hidden, frecency, "
                       "recalc_frecency, recalc_alt_frecency, guid, origin_id, foreign_count) "
                       "VALUES (?1, ?2, ?3, 0, -1, 1, 1, ?4, ?5, 0)");
    Statement moveBookmarks(m_database,
                            "UPDATE moz_bookmarks SET fk = ?1, lastModified = ?2, "
                            "syncChangeCounter = syncChangeCounter + 1 WHERE fk = ?3");
    Statement moveKeywords(m_database, "UPDATE moz_keywords SET place_id = ?1 WHERE place_id = ?2");
    Statement recount(m_database,
                      "UPDATE moz_places SET foreign_count = foreign_count + ?1, "
                      "recalc_frecency = 1, recalc_alt_frecency = 1 WHERE id = ?2");
    const bool prepared = findPlace.Prepared() && findOrigin.Prepared() && addOrigin.Prepared() &&
                          addPlace.Prepared() && moveBookmarks.Prepared() &&
                          moveKeywords.Prepared() && recount.Prepared();

    // The row of `url`, found or made; 0 when neither could be done.
    auto placeOf = [&](const std::string& url) -> std::int64_t {
        const std::int64_t hash = UrlHash(url);
        findPlace.Reset();
        findPlace.Bind(1, hash);
        findPlace.Bind(2, url);
        if (int found = findPlace.Step(); found == SQLITE_ROW)
            return findPlace.Integer(0);
        else if (found != SQLITE_DONE)
            return 0;
        const AddressParts parts = PartsOf(url);
        findOrigin.Reset();
        findOrigin.Bind(1, parts.prefix);
        findOrigin.Bind(2, parts.hostAndPort);
        std::int64_t origin = 0;
        if (int found = findOrigin.Step(); found == SQLITE_ROW) {
            origin = findOrigin.Integer(0);
        } else {
            addOrigin.Reset();
            addOrigin.Bind(1, parts.prefix);
            addOrigin.Bind(2, parts.hostAndPort);
            if (found != SQLITE_DONE || addOrigin.Step() != SQLITE_DONE) return 0;
            origin = sqlite3_last_insert_rowid(m_database.Handle());
        }
        addPlace.Reset();
        addPlace.Bind(1, url);
        addPlace.Bind(2, hash);
        addPlace.Bind(3, parts.reversedHost);
        addPlace.Bind(4, NewGuid());
        addPlace.Bind(5, origin);
        if (addPlace.Step() != SQLITE_DONE) return 0;
        return sqlite3_last_insert_rowid(m_database.Handle());
    };
    auto run = [](Statement& statement, std::int64_t first, std::int64_t second) {
        statement.Reset();
        statement.Bind(1, first);
        statement.Bind(2, second);
        return statement.Step() == SQLITE_DONE;
    };

    bool done = prepared;
    const std::int64_t now = Now();
    for (auto move = moves.begin(); done && move != moves.end(); ++move) {
        const std::int64_t place = placeOf(move->url);
        moveBookmarks.Reset();
        moveBookmarks.Bind(1, place);
        moveBookmarks.Bind(2, now);
        moveBookmarks.Bind(3, move->place);
        done = place != 0 && moveBookmarks.Step() == SQLITE_DONE;
        std::int64_t moved = m_database.Changes();
        done = done && run(moveKeywords, place, move->place);
        moved += m_database.Changes();
        done = done && run(recount, -moved, move->place) && run(recount, moved, place);
    }
    if (done) {
        Statement check(m_database, "PRAGMA integrity_check");
        done = check.Prepared() && check.Step() == SQLITE_ROW && check.Text(0) == "ok" &&
               check.Step() == SQLITE_DONE;
    }
    done = done && m_database.Execute("COMMIT") == SQLITE_OK;
    if (!done) m_database.Execute("ROLLBACK");
    m_inTransaction = false;
    return done;
}

}  // namespace vostrane::browsers::firefox
