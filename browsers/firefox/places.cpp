#include "places.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// A move as the statements below read it.
struct MoveRow {
    std::int64_t old = 0;
    std::string_view url;
    std::int64_t urlHash = 0;
    AddressParts parts;
    std::string guid;
    std::int64_t newPlace = 0;   // its address's row: found, or the id of the row to be made
    bool existed = false;        // found
    std::int64_t moved = 0;      // bookmarks, tag entries and keywords that point at `old`
    bool first = false;          // the first move to its address, which carries `arriving`
    std::int64_t arriving = 0;   // what comes to the address from every move to it
    bool firstOfOrigin = false;  // the first move to its address's origin (prefix and host)
};

// The moves, sorted by `old`, read by the connection's statements straight from this program's
// memory, so that nothing is copied into SQLite row by row: a table in the connection's own
// schema, `temp.vostrane_moves`, which no table in the database can stand in for. It serves a
// scan, and a look-up by `old`.
constexpr char kMovesModule[] = "vostrane_moves";

struct MovesTable {
    sqlite3_vtab base{};
    const std::vector<MoveRow>* rows = nullptr;
};

struct MovesCursor {
    sqlite3_vtab_cursor base{};
    const std::vector<MoveRow>* rows = nullptr;
    std::size_t at = 0;
    std::size_t end = 0;
};

int ConnectMoves(sqlite3* db, void* rows, int, const char* const*, sqlite3_vtab** table, char**) {
    const int result = sqlite3_declare_vtab(
        db,
        "CREATE TABLE x(old INTEGER, url TEXT, url_hash INTEGER, prefix TEXT, host TEXT, "
        "rev_host TEXT, guid TEXT, new INTEGER, existed INTEGER, moved INTEGER, first INTEGER, "
        "arriving INTEGER, first_of_origin INTEGER)");
    if (result != SQLITE_OK) return result;
    auto* moves = new MovesTable;
    moves->rows = static_cast<const std::vector<MoveRow>*>(rows);
    *table = &moves->base;
    return SQLITE_OK;
}

int DisconnectMoves(sqlite3_vtab* table) {
    delete reinterpret_cast<MovesTable*>(table);
    return SQLITE_OK;
}

// idxNum 1: the one row whose `old` is the first argument.
int PlanMoves(sqlite3_vtab* table, sqlite3_index_info* plan) {
    const double rows = double(reinterpret_cast<MovesTable*>(table)->rows->size());
    plan->estimatedCost = rows;
    plan->estimatedRows = sqlite3_int64(rows);
    for (int i = 0; i < plan->nConstraint; ++i) {
        const auto& constraint = plan->aConstraint[i];
        if (constraint.usable && constraint.iColumn == 0 &&
            constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            plan->aConstraintUsage[i].argvIndex = 1;
            plan->aConstraintUsage[i].omit = 1;
            plan->idxNum = 1;
            plan->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            plan->estimatedCost = 1;
            plan->estimatedRows = 1;
            break;
        }
    }
    return SQLITE_OK;
}

int OpenMoves(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor) {
    auto* moves = new MovesCursor;
    moves->rows = reinterpret_cast<MovesTable*>(table)->rows;
    *cursor = &moves->base;
    return SQLITE_OK;
}

int CloseMoves(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<MovesCursor*>(cursor);
    return SQLITE_OK;
}

int FilterMoves(sqlite3_vtab_cursor* base, int plan, const char*, int, sqlite3_value** arguments) {
    auto* cursor = reinterpret_cast<MovesCursor*>(base);
    const std::vector<MoveRow>& rows = *cursor->rows;
    cursor->at = 0;
    cursor->end = rows.size();
    if (plan == 1) {
        cursor->at = cursor->end;
        if (sqlite3_value_numeric_type(arguments[0]) != SQLITE_INTEGER) return SQLITE_OK;
        const sqlite3_int64 old = sqlite3_value_int64(arguments[0]);
        const auto found =
            std::lower_bound(rows.begin(), rows.end(), old,
                             [](const MoveRow& row, sqlite3_int64 key) { return row.old < key; });
        if (found != rows.end() && found->old == old) {
            cursor->at = std::size_t(found - rows.begin());
            cursor->end = cursor->at + 1;
        }
    }
    return SQLITE_OK;
}

int NextMove(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<MovesCursor*>(cursor)->at;
    return SQLITE_OK;
}

int MovesEnd(sqlite3_vtab_cursor* base) {
    const auto* cursor = reinterpret_cast<MovesCursor*>(base);
    return cursor->at >= cursor->end;
}

int MoveColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = reinterpret_cast<MovesCursor*>(base);
    const MoveRow& row = (*cursor->rows)[cursor->at];
    const auto text = [&](std::string_view value) {
        sqlite3_result_text64(context, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    };
    switch (column) {
    case 0: sqlite3_result_int64(context, row.old); break;
    case 1: text(row.url); break;
    case 2: sqlite3_result_int64(context, row.urlHash); break;
    case 3: text(row.parts.prefix); break;
    case 4: text(row.parts.hostAndPort); break;
    case 5: text(row.parts.reversedHost); break;
    case 6: text(row.guid); break;
    case 7: sqlite3_result_int64(context, row.newPlace); break;
    case 8: sqlite3_result_int(context, row.existed); break;
    case 9: sqlite3_result_int64(context, row.moved); break;
    case 10: sqlite3_result_int(context, row.first); break;
    case 11: sqlite3_result_int64(context, row.arriving); break;
    case 12: sqlite3_result_int(context, row.firstOfOrigin); break;
    }
    return SQLITE_OK;
}

int MoveRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = sqlite3_int64(reinterpret_cast<MovesCursor*>(cursor)->at);
    return SQLITE_OK;
}

sqlite3_module MovesModule() {
    sqlite3_module module{};
    module.xCreate = ConnectMoves;
    module.xConnect = ConnectMoves;
    module.xDestroy = DisconnectMoves;
    module.xBestIndex = PlanMoves;
    module.xDisconnect = DisconnectMoves;
    module.xOpen = OpenMoves;
    module.xClose = CloseMoves;
    module.xFilter = FilterMoves;
    module.xNext = NextMove;
    module.xEof = MovesEnd;
    module.xColumn = MoveColumn;
    module.xRowid = MoveRowid;
    return module;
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
    if (!m_inTransaction) return false;
    if (!m_referencesCounted) {
        m_database.Execute("ROLLBACK");
        m_inTransaction = false;
        return false;
    }
    // The check reads the database as it stood when the transaction began, which no other writer
    // can have changed since, on a connection and a thread of its own while the moves are made.
    std::future<bool> pagesSound =
        std::async(std::launch::async | std::launch::deferred, PagesSound, m_path);
    // The statements below each change all the moves at once: row by row, SQLite would walk the
    // same indexes once for every bookmark and statement. Each new address gets a slot of its
    // own, which becomes its row's id past the last one unless a row holds it already, and the
    // first move to it carries what comes to it from all of them; what points at each old row
    // was counted as the bookmarks were read, and its keyword is counted here.
    std::int64_t lastPlace = 0;
    bool done = true;
    {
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
    std::vector<MoveRow> rows;
    rows.reserve(moves.size());
    for (const PlaceMove& move : moves) {
        const Arrival& arrival = arrivals.at(move.url);
        MoveRow& row = rows.emplace_back();
        row.old = move.place;
        row.url = move.url;
        row.urlHash = UrlHash(move.url);
        row.parts = PartsOf(move.url);
        row.guid = NewGuid();
        row.newPlace = lastPlace + arrival.slot;
        row.moved = referencesOf(move.place);
        row.first = arrival.firstPlace == move.place;
        row.arriving = arrival.references;
    }
    std::sort(rows.begin(), rows.end(),
              [](const MoveRow& a, const MoveRow& b) { return a.old < b.old; });
    // A place moves once.
    done = done &&
           std::adjacent_find(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) {
               return a.old == b.old;
           }) == rows.end();
    // Each origin once, so that SQLite need not sort out the distinct ones.
    using Origin = std::pair<std::string_view, std::string_view>;
    struct OriginHash {
        std::size_t operator()(const Origin& origin) const {
            const std::hash<std::string_view> hash;
            return hash(origin.first) * 31 + hash(origin.second);
        }
    };
    std::unordered_set<Origin, OriginHash> origins;
    for (MoveRow& row : rows)
        row.firstOfOrigin = origins.emplace(row.parts.prefix, row.parts.hostAndPort).second;
    static const sqlite3_module kModule = MovesModule();
    done = done &&
           sqlite3_create_module_v2(m_database.Handle(), kMovesModule, &kModule, &rows, nullptr) ==
               SQLITE_OK &&
           m_database.Execute("CREATE VIRTUAL TABLE temp.vostrane_moves USING vostrane_moves") ==
               SQLITE_OK;
    // The new addresses that have a row already.
    if (done) {
        Statement found(m_database,
                        "SELECT m.old, p.id FROM temp.vostrane_moves m CROSS JOIN moz_places p ON "
                        "p.url_hash = m.url_hash AND p.url = m.url");
        done = found.Prepared();
        std::vector<std::pair<std::int64_t, std::int64_t>> existing;
        int result = SQLITE_DONE;
        while (done && (result = found.Step()) == SQLITE_ROW)
            existing.emplace_back(found.Integer(0), found.Integer(1));
        done = done && result == SQLITE_DONE;
        for (const auto& [old, place] : existing) {
            const auto row = std::lower_bound(
                rows.begin(), rows.end(), old,
                [](const MoveRow& row, std::int64_t key) { return row.old < key; });
            row->newPlace = place;
            row->existed = true;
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
        "INSERT INTO moz_origins (prefix, host, frecency, recalc_frecency, recalc_alt_frecency) "
        "SELECT prefix, host, -1, 1, 1 FROM temp.vostrane_moves WHERE first_of_origin "
        "ON CONFLICT (prefix, host) DO NOTHING",
        "INSERT INTO moz_places (id, url, url_hash, rev_host, hidden, frecency, recalc_frecency, "
        "recalc_alt_frecency, guid, origin_id, foreign_count) "
        "SELECT m.new, m.url, m.url_hash, m.rev_host, 0, -1, 1, 1, m.guid, o.id, m.arriving "
        "FROM temp.vostrane_moves m JOIN moz_origins o ON o.prefix = m.prefix AND o.host = m.host "
        "WHERE m.first AND NOT m.existed",
        "UPDATE moz_bookmarks SET fk = m.new, lastModified = ?1, "
        "syncChangeCounter = syncChangeCounter + 1 FROM temp.vostrane_moves m "
        "WHERE moz_bookmarks.fk = m.old",
        "UPDATE moz_keywords SET place_id = m.new FROM temp.vostrane_moves m "
        "WHERE moz_keywords.place_id = m.old",
        "UPDATE moz_places SET foreign_count = foreign_count - m.moved, recalc_frecency = 1, "
        "recalc_alt_frecency = 1 FROM temp.vostrane_moves m WHERE moz_places.id = +m.old",
        "UPDATE moz_places SET foreign_count = foreign_count + m.arriving, recalc_frecency = 1, "
        "recalc_alt_frecency = 1 FROM temp.vostrane_moves m WHERE m.first AND m.existed AND "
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
    // The table reads `rows`, which end here.
    m_database.Execute("DROP TABLE IF EXISTS temp.vostrane_moves");
    sqlite3_drop_modules(m_database.Handle(), nullptr);
    m_inTransaction = false;
    return done;
}

}  // namespace vostrane::browsers::firefox
