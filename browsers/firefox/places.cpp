#include "places.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vostrane/os/folder.h"
#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

constexpr std::int64_t kBookmarkType = 1;
constexpr char kRootGuid[] = "root________";
constexpr char kTagsGuid[] = "tags________";
// How deep folders may nest: far deeper than anyone files bookmarks, and each bookmark's path is
// spelt out in full for its report.
constexpr std::size_t kFolderDepthLimit = 200;

// Firefox keeps times in microseconds since 1970, to the millisecond.
std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

// Twelve characters of URL-safe Base64 over nine random bytes, as Firefox makes its guids.
std::string NewGuid() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Seeded once per thread from the system's source, which costs a call into the kernel each
    // time; 128 bits of seed, so that two runs over one database draw apart.
    thread_local std::mt19937 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    std::string guid;
    for (int group = 0; group < 3; ++group) {
        const std::uint32_t bits = engine() & 0xFFFFFF;
        for (int shift = 18; shift >= 0; shift -= 6) guid += kAlphabet[(bits >> shift) & 0x3F];
    }
    return guid;
}

// Whether the pages of the tables that moves change, with their indexes, are sound, as far as
// SQLite checks them without reading the rows' contents against each other; read on a connection
// of its own to the database at `path`.
bool PagesSound(const std::string& path) {
    Database database;
    if (database.Open(path, OpenMode::ReadOnly) != SQLITE_OK ||
        database.Execute("BEGIN") != SQLITE_OK)
        return false;
    for (const char* sql :
         {"PRAGMA quick_check(moz_places)", "PRAGMA quick_check(moz_bookmarks)",
          "PRAGMA quick_check(moz_origins)", "PRAGMA quick_check(moz_keywords)"}) {
        Statement check(database, sql);
        if (!check.Prepared() || check.Step() != SQLITE_ROW || check.Text(0) != "ok" ||
            check.Step() != SQLITE_DONE)
            return false;
    }
    return true;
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
    // What a reader finds beside the database decides whether SQLite must look beside it at all.
    const bool logBeside = fs::EntryExists(path + "-wal") || fs::EntryExists(path + "-journal");
    const OpenMode mode = access == PlacesAccess::Write ? OpenMode::ReadWrite
                          : logBeside                   ? OpenMode::ReadOnly
                                                        : OpenMode::Unchanging;
    if (m_database.Open(path, mode) != SQLITE_OK) return PlacesOpen::Unreadable;
    m_path = path;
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

bool Places::Synced() {
    // SYNC_STATUS NORMAL: uploaded at least once; a profile that never synced has none.
    Statement synced(m_database,
                     "SELECT EXISTS (SELECT 1 FROM moz_bookmarks WHERE syncStatus = 2)");
    return synced.Prepared() && synced.Step() == SQLITE_ROW && synced.Integer(0) != 0;
}

bool Places::ReadTaggedAddresses(std::unordered_set<std::string>& addresses) {
    Statement select(m_database,
                     "SELECT DISTINCT p.url FROM moz_bookmarks root "
                     "JOIN moz_bookmarks tag ON tag.parent = root.id "
                     "JOIN moz_bookmarks entry ON entry.parent = tag.id "
                     "JOIN moz_places p ON p.id = entry.fk "
                     "WHERE root.guid = ?1");
    if (!select.Prepared()) return false;
    select.Bind(1, kTagsGuid);
    int result;
    while ((result = select.Step()) == SQLITE_ROW) addresses.emplace(select.Text(0));
    return result == SQLITE_DONE;
}

std::vector<std::string> FolderPath(const std::vector<PlacesFolder>& folders, std::size_t folder) {
    std::vector<std::string> path;
    for (std::size_t at = folder; at != PlacesFolder::kNone; at = folders[at].parent)
        path.push_back(folders[at].title);
    std::reverse(path.begin(), path.end());
    return path;
}

BookmarksRead Places::ReadBookmarks(std::vector<PlacesBookmark>& bookmarks,
                                    std::vector<PlacesFolder>& folders) {
    Statement select(m_database,
                     "SELECT b.id, b.type, b.parent, b.title, b.guid, b.fk, p.url, p.url_hash "
                     "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                     "ORDER BY b.parent, b.position, b.id");
    if (!select.Prepared()) return BookmarksRead::Unreadable;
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
        if (!select.IsNull(5)) ++m_references[select.Integer(5)];
    }
    if (result != SQLITE_DONE) return BookmarksRead::Unreadable;
    m_referencesCounted = true;
    // Every bookmark must be reached from the root: one below a folder cut off from it (a root
    // made a child of its own folder, an orphan) is one Firefox would repair and show, and that
    // a walk from the root would pass over unnamed. The tags' entries are no bookmarks.
    std::unordered_set<std::int64_t> tagFolders;
    for (const Row& row : rows)
        if (row.guid == kTagsGuid)
            for (const std::size_t child : children[row.id]) tagFolders.insert(rows[child].id);
    std::size_t expected = 0;
    for (const auto& [parent, held] : children)
        if (tagFolders.count(parent) == 0)
            for (const std::size_t child : held)
                expected += rows[child].type == kBookmarkType && rows[child].hasUrl;
    const std::size_t before = bookmarks.size();
    if (root == SIZE_MAX) return expected == 0 ? BookmarksRead::Read : BookmarksRead::Damaged;

    // Depth first, a folder's children by position: the order of Firefox's own tree. The tags'
    // folders hold no bookmarks of their own, only each tagged address again.
    struct Level {
        const std::vector<std::size_t>* rows;
        std::size_t next;
        std::size_t folder;  // the folder whose children these are
    };
    static const std::vector<std::size_t> kNoChildren;
    auto childrenOf = [&](std::int64_t id) -> const std::vector<std::size_t>* {
        const auto found = children.find(id);
        return found == children.end() ? &kNoChildren : &found->second;
    };
    // Firefox keeps a tree; a database that links a folder below itself is damaged, and would
    // be walked round for ever.
    std::unordered_set<std::int64_t> entered{rows[root].id};
    std::vector<Level> stack{{childrenOf(rows[root].id), 0, PlacesFolder::kNone}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.rows->size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t folder = level.folder;
        // Each row is reached once, as the child of its one parent: its strings move on.
        Row& row = rows[(*level.rows)[level.next++]];
        if (row.type == kBookmarkType) {
            if (row.hasUrl)
                bookmarks.push_back(
                    {row.place, folder, std::move(row.title), std::move(row.url), row.urlHash});
        } else if (row.guid != kTagsGuid && children.count(row.id)) {
            if (!entered.insert(row.id).second) return BookmarksRead::Damaged;
            if (stack.size() >= kFolderDepthLimit) return BookmarksRead::TooDeep;
            folders.push_back({folder, std::move(row.title)});
            stack.push_back({childrenOf(row.id), 0, folders.size() - 1});
        }
    }
    return bookmarks.size() - before == expected ? BookmarksRead::Read : BookmarksRead::Damaged;
}

bool Places::MoveAndCommit(const std::vector<PlaceMove>& moves) {
    if (!m_inTransaction || !m_referencesCounted) return false;
    // The check reads the database as it stood when the transaction began, which no other writer
    // can have changed since, on a connection and a thread of its own while the moves are made.
    std::future<bool> pagesSound =
        std::async(std::launch::async | std::launch::deferred, PagesSound, m_path);
    // The moves go into a table of this connection's own, so that each change below is one
    // statement over all of them: row by row, SQLite would walk the same indexes once for every
    // bookmark and statement. Each new address gets a slot of its own, which becomes its row's id
    // past the last one unless a row holds it already, and the first move to it carries what
    // comes to it from all of them (`arriving`); what points at each old row (`moved`) was
    // counted as the bookmarks were read, and its keyword is counted here.
    bool done = m_database.Execute("PRAGMA temp_store = MEMORY") == SQLITE_OK &&
                m_database.Execute(
                    "CREATE TEMP TABLE moves (old INTEGER PRIMARY KEY, url TEXT NOT NULL, "
                    "url_hash INTEGER NOT NULL, prefix TEXT NOT NULL, host TEXT NOT NULL, "
                    "rev_host TEXT NOT NULL, guid TEXT NOT NULL, new INTEGER NOT NULL, "
                    "existed INTEGER NOT NULL, moved INTEGER NOT NULL, first INTEGER NOT NULL, "
                    "arriving INTEGER NOT NULL)") == SQLITE_OK;
    std::int64_t lastPlace = 0;
    if (done) {
        Statement last(m_database, "SELECT coalesce(max(id), 0) FROM moz_places");
        done = last.Prepared() && last.Step() == SQLITE_ROW;
        if (done) lastPlace = last.Integer(0);
    }
    if (done) {
        Statement keywords(m_database,
                           "SELECT place_id, count(*) FROM moz_keywords GROUP BY place_id");
        done = keywords.Prepared();
        int result = SQLITE_DONE;
        while (done && (result = keywords.Step()) == SQLITE_ROW)
            m_references[keywords.Integer(0)] += keywords.Integer(1);
        done = done && result == SQLITE_DONE;
    }
    const auto referencesOf = [&](std::int64_t place) {
        const auto found = m_references.find(place);
        return found == m_references.end() ? std::int64_t(0) : found->second;
    };
    struct Arrival {
        std::int64_t slot;
        std::int64_t firstPlace;  // the first move to the address
        std::int64_t references;
    };
    std::unordered_map<std::string_view, Arrival> arrivals;
    for (const PlaceMove& move : moves) {
        Arrival& arrival =
            arrivals
                .try_emplace(move.url, Arrival{std::int64_t(arrivals.size()) + 1, move.place, 0})
                .first->second;
        arrival.references += referencesOf(move.place);
    }
    if (done) {
        Statement addMove(m_database,
                          "INSERT INTO temp.moves (old, url, url_hash, prefix, host, rev_host, "
                          "guid, new, existed, moved, first, arriving) VALUES (?1, ?2, ?3, ?4, "
                          "?5, ?6, ?7, ?8, 0, ?9, ?10, ?11)");
        done = addMove.Prepared();
        for (auto move = moves.begin(); done && move != moves.end(); ++move) {
            const AddressParts parts = PartsOf(move->url);
            const std::string guid = NewGuid();
            const Arrival& arrival = arrivals.at(move->url);
            addMove.Bind(1, move->place);
            addMove.BindBorrowed(2, move->url);
            addMove.Bind(3, UrlHash(move->url));
            addMove.BindBorrowed(4, parts.prefix);
            addMove.BindBorrowed(5, parts.hostAndPort);
            addMove.BindBorrowed(6, parts.reversedHost);
            addMove.BindBorrowed(7, guid);
            addMove.Bind(8, lastPlace + arrival.slot);
            addMove.Bind(9, referencesOf(move->place));
            addMove.Bind(10, std::int64_t(arrival.firstPlace == move->place));
            addMove.Bind(11, arrival.references);
            done = addMove.Step() == SQLITE_DONE;
            addMove.Reset();
        }
    }
    // Rows as Firefox makes them, one per new address: frecency and the origin's left for
    // Firefox to compute, foreign_count what comes to it. Each moved place's bookmarks (tag
    // entries included) and keyword then point at the new row; the counts of the rows they leave,
    // and of rows they come to that were there before, follow what moved. moz_places holds the
    // history too, far more rows than the bookmarks' on a used profile: a unary + on a moves
    // column keeps SQLite walking the moves and seeking each row, whatever its statistics say.
    // ?1, where a change has it, is the bookmarks' new lastModified.
    const char* const kChanges[] = {
        "UPDATE temp.moves SET new = found.id, existed = 1 FROM (SELECT m.old, p.id FROM "
        "temp.moves m CROSS JOIN moz_places p ON p.url_hash = m.url_hash AND p.url = m.url) "
        "AS found WHERE moves.old = found.old",
        "INSERT INTO moz_origins (prefix, host, frecency, recalc_frecency, recalc_alt_frecency) "
        "SELECT DISTINCT prefix, host, -1, 1, 1 FROM temp.moves WHERE true "
        "ON CONFLICT (prefix, host) DO NOTHING",
        "INSERT INTO moz_places (id, url, url_hash, rev_host, hidden, frecency, recalc_frecency, "
        "recalc_alt_frecency, guid, origin_id, foreign_count) "
        "SELECT m.new, m.url, m.url_hash, m.rev_host, 0, -1, 1, 1, m.guid, o.id, m.arriving "
        "FROM temp.moves m JOIN moz_origins o ON o.prefix = m.prefix AND o.host = m.host "
        "WHERE m.first AND NOT m.existed",
        "UPDATE moz_bookmarks SET fk = m.new, lastModified = ?1, "
        "syncChangeCounter = syncChangeCounter + 1 FROM temp.moves m "
        "WHERE moz_bookmarks.fk = m.old",
        "UPDATE moz_keywords SET place_id = m.new FROM temp.moves m "
        "WHERE moz_keywords.place_id = m.old",
        "UPDATE moz_places SET foreign_count = foreign_count - m.moved, recalc_frecency = 1, "
        "recalc_alt_frecency = 1 FROM temp.moves m WHERE moz_places.id = +m.old",
        "UPDATE moz_places SET foreign_count = foreign_count + m.arriving, recalc_frecency = 1, "
        "recalc_alt_frecency = 1 FROM temp.moves m WHERE m.first AND m.existed AND "
        "moz_places.id = +m.new",
    };
    const std::int64_t now = Now();
    for (const char* sql : kChanges) {
        if (!done) break;
        Statement change(m_database, sql);
        done = change.Prepared();
        if (done && change.Parameters() != 0) change.Bind(1, now);
        done = done && change.Step() == SQLITE_DONE;
    }
    // A database whose pages are damaged is left as it was rather than written into further.
    done = pagesSound.get() && done && m_database.Execute("COMMIT") == SQLITE_OK;
    if (!done) m_database.Execute("ROLLBACK");
    m_inTransaction = false;
    return done;
}

}  // namespace vostrane::browsers::firefox
