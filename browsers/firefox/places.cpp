#include "places.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vostrane/os/folder.h"
#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

constexpr std::int64_t kBookmarkType = 1;
// SYNC_STATUS NORMAL: uploaded at least once; a profile that never synced has none.
constexpr std::int64_t kSyncStatusNormal = 2;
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
std::array<char, 12> NewGuid() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Seeded once per thread from the system's source, which costs a call into the kernel each
    // time; 128 bits of seed, so that two runs over one database draw apart.
    thread_local std::mt19937 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    std::array<char, 12> guid;
    for (std::size_t group = 0; group < 3; ++group) {
        const std::uint32_t bits = engine() & 0xFFFFFF;
        for (std::size_t digit = 0; digit < 4; ++digit)
            guid[group * 4 + digit] = kAlphabet[(bits >> (18 - 6 * digit)) & 0x3F];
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
    // Only the first move to each address has these.
    AddressOrigin origin;
    std::string_view reversedHost;
    std::array<char, 12> guid{};
    std::int64_t newPlace = 0;   // its address's row: found, or the id of the row to be made
    bool existed = false;        // found
    std::int64_t moved = 0;      // bookmarks, tag entries and keywords that point at `old`
    bool first = false;          // the first move to its address, which carries `arriving`
    std::int64_t arriving = 0;   // what comes to the address from every move to it
    bool firstOfOrigin = false;  // the first move to its address's origin (prefix and host)
};

// The move of the place `old` among `rows`, sorted by `old`; null where none moves.
template <typename Rows>
auto MoveOf(Rows& rows, std::int64_t old) -> decltype(&rows.front()) {
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), old,
                         [](const MoveRow& row, std::int64_t key) { return row.old < key; });
    return found != rows.end() && found->old == old ? &*found : nullptr;
}

// The moves, sorted by `old`, read by the connection's statements straight from this program's
// memory, so that nothing is copied into SQLite row by row: a table in the connection's own
// schema, `temp.vostrane_moves`, which no table in the database can stand in for. It serves a
// scan, and a look-up by `old`.
constexpr char kMovesModule[] = "vostrane_moves";
// The function the bookmarks' update asks for each row's new place.
constexpr char kNewPlaceFunction[] = "vostrane_new_place";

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
        if (const MoveRow* found = MoveOf(rows, sqlite3_value_int64(arguments[0]))) {
            cursor->at = std::size_t(found - rows.data());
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
    case 3: text(row.origin.prefix); break;
    case 4: text(row.origin.hostAndPort); break;
    case 5: text(row.reversedHost); break;
    case 6: text(std::string_view(row.guid.data(), row.guid.size())); break;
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

// vostrane_new_place(place): the row that `place`'s bookmarks move to, or NULL where it does
// not move. An UPDATE … FROM the moves gathers every row it changes before changing them; with
// this, SQLite changes each row as it scans them. Only the store's own statements may call it,
// never a trigger or view that the database brings.
void NewPlaceOf(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto& rows = *static_cast<const std::vector<MoveRow>*>(sqlite3_user_data(context));
    if (sqlite3_value_numeric_type(arguments[0]) != SQLITE_INTEGER) return;
    if (const MoveRow* found = MoveOf(rows, sqlite3_value_int64(arguments[0])))
        sqlite3_result_int64(context, found->newPlace);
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

// A row of moz_bookmarks, its texts in the tree's buffer.
struct Row {
    std::int64_t id;
    std::int64_t type;
    std::int64_t parent;
    std::int64_t place;
    std::int64_t urlHash;
    std::size_t title;  // where its title begins in the buffer
    std::size_t url;    // where its address begins, right behind the title
    std::size_t end;
    bool hasUrl;
    bool root;  // the root of every folder
    bool tags;  // the tags' root
};

// The children of one folder: a run of the rows, which are sorted by parent.
struct Children {
    std::int64_t parent;
    std::size_t begin;
    std::size_t end;
    bool ofTag = false;    // the folder is a tag: its entries are no bookmarks
    bool entered = false;  // the walk went into the folder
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

BookmarksRead Places::ReadBookmarks(PlacesTree& tree) {
    tree = {};
    m_references.clear();
    Statement select(m_database,
                     "SELECT b.id, b.type, b.parent, b.title, b.guid, b.fk, p.url, p.url_hash, "
                     "b.syncStatus "
                     "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                     "ORDER BY b.parent, b.position, b.id");
    if (!select.Prepared()) return BookmarksRead::Unreadable;
    std::vector<Row> rows;
    std::vector<char>& text = tree.text;
    const auto keep = [&](std::string_view value) {
        text.insert(text.end(), value.begin(), value.end());
    };
    std::vector<std::int64_t> places;
    int result;
    while ((result = select.Step()) == SQLITE_ROW) {
        const std::string_view guid = select.Text(4);
        Row& row = rows.emplace_back();
        row.id = select.Integer(0);
        row.type = select.Integer(1);
        row.parent = select.Integer(2);
        row.place = select.Integer(5);
        row.hasUrl = !select.IsNull(6);
        row.urlHash = select.Integer(7);
        row.root = guid == kRootGuid;
        row.tags = guid == kTagsGuid;
        row.title = text.size();
        keep(select.Text(3));
        row.url = text.size();
        keep(select.Text(6));
        row.end = text.size();
        if (!select.IsNull(5)) places.push_back(row.place);
        tree.synced = tree.synced || select.Integer(8) == kSyncStatusNormal;
    }
    if (result != SQLITE_DONE) return BookmarksRead::Unreadable;
    std::sort(places.begin(), places.end());
    for (const std::int64_t place : places)
        if (!m_references.empty() && m_references.back().first == place)
            ++m_references.back().second;
        else
            m_references.emplace_back(place, 1);
    m_referencesCounted = true;

    // SQLite sorted the rows by parent; only parents stored as other than whole numbers, which
    // SQLite sorts apart, need sorting again. Each folder's children are then one run of rows.
    const auto byParent = [](const Row& a, const Row& b) { return a.parent < b.parent; };
    if (!std::is_sorted(rows.begin(), rows.end(), byParent))
        std::stable_sort(rows.begin(), rows.end(), byParent);
    std::vector<Children> runs;
    for (std::size_t at = 0; at < rows.size(); ++at)
        if (runs.empty() || runs.back().parent != rows[at].parent)
            runs.push_back({rows[at].parent, at, at + 1});
        else
            runs.back().end = at + 1;
    const auto childrenOf = [&](std::int64_t id) -> Children* {
        const auto found = std::lower_bound(
            runs.begin(), runs.end(), id,
            [](const Children& run, std::int64_t key) { return run.parent < key; });
        return found != runs.end() && found->parent == id ? &*found : nullptr;
    };
    // Every bookmark must be reached from the root: one below a folder cut off from it (a root
    // made a child of its own folder, an orphan) is one Firefox would repair and show, and that
    // a walk from the root would pass over unnamed. The tags' entries are no bookmarks.
    const Row* root = nullptr;
    for (const Row& row : rows) {
        if (row.root) root = &row;
        if (!row.tags) continue;
        if (const Children* tags = childrenOf(row.id))
            for (std::size_t tag = tags->begin; tag < tags->end; ++tag)
                if (Children* entries = childrenOf(rows[tag].id)) entries->ofTag = true;
    }
    std::size_t expected = 0;
    for (const Children& run : runs)
        if (!run.ofTag)
            for (std::size_t child = run.begin; child < run.end; ++child)
                expected += rows[child].type == kBookmarkType && rows[child].hasUrl;
    if (!root) return expected == 0 ? BookmarksRead::Read : BookmarksRead::Damaged;

    const auto view = [&](std::size_t begin, std::size_t end) {
        return std::string_view(text.data() + begin, end - begin);
    };
    // Depth first, a folder's children by position: the order of Firefox's own tree. The tags'
    // folders hold no bookmarks of their own, only each tagged address again.
    struct Level {
        std::size_t next;
        std::size_t end;
        std::size_t folder;  // the folder whose children these are
    };
    std::vector<Level> stack;
    if (Children* top = childrenOf(root->id)) {
        top->entered = true;
        stack.push_back({top->begin, top->end, PlacesFolder::kNone});
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.end) {
            stack.pop_back();
            continue;
        }
        const std::size_t folder = level.folder;
        const Row& row = rows[level.next++];
        if (row.type == kBookmarkType) {
            if (row.hasUrl)
                tree.bookmarks.push_back({row.place, folder, view(row.title, row.url),
                                          view(row.url, row.end), row.urlHash});
        } else if (Children* held = row.tags ? nullptr : childrenOf(row.id)) {
            // Firefox keeps a tree; a database that links a folder below itself is damaged, and
            // would be walked round for ever.
            if (held->entered) return BookmarksRead::Damaged;
            if (stack.size() >= kFolderDepthLimit) return BookmarksRead::TooDeep;
            held->entered = true;
            tree.folders.push_back({folder, std::string(view(row.title, row.url))});
            stack.push_back({held->begin, held->end, tree.folders.size() - 1});
        }
    }
    return tree.bookmarks.size() == expected ? BookmarksRead::Read : BookmarksRead::Damaged;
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
            m_references.emplace_back(keywords.Integer(0), keywords.Integer(1));
        done = done && result == SQLITE_DONE;
    }
    // The keywords' counts beside the bookmarks': a place's are summed.
    std::sort(m_references.begin(), m_references.end());
    const auto referencesOf = [&](std::int64_t place) {
        const auto found = std::lower_bound(m_references.begin(), m_references.end(), place,
                                            [](const std::pair<std::int64_t, std::int64_t>& entry,
                                               std::int64_t key) { return entry.first < key; });
        std::int64_t references = 0;
        for (auto at = found; at != m_references.end() && at->first == place; ++at)
            references += at->second;
        return references;
    };
    std::vector<MoveRow> rows;
    rows.reserve(moves.size());
    for (const PlaceMove& move : moves) {
        MoveRow& row = rows.emplace_back();
        row.old = move.place;
        row.url = move.url;
        row.urlHash = UrlHash(move.url);
        row.moved = referencesOf(move.place);
    }
    const auto byOld = [](const MoveRow& a, const MoveRow& b) { return a.old < b.old; };
    if (!std::is_sorted(rows.begin(), rows.end(), byOld))
        std::sort(rows.begin(), rows.end(), byOld);
    // A place moves once.
    done = done &&
           std::adjacent_find(rows.begin(), rows.end(), [](const MoveRow& a, const MoveRow& b) {
               return a.old == b.old;
           }) == rows.end();
    // The moves to each address, found among those whose addresses hash alike; the first of them
    // leads, and carries what comes to the address from all of them.
    std::vector<std::pair<std::int64_t, std::size_t>> byAddress;
    byAddress.reserve(rows.size());
    for (std::size_t move = 0; move < rows.size(); ++move)
        byAddress.emplace_back(rows[move].urlHash, move);
    std::sort(byAddress.begin(), byAddress.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (rows[a.second].url != rows[b.second].url)
            return rows[a.second].url < rows[b.second].url;
        return a.second < b.second;
    });
    std::vector<std::size_t> leader(rows.size());
    for (std::size_t at = 0; at < byAddress.size(); ++at) {
        const std::size_t move = byAddress[at].second;
        const bool leads = at == 0 || byAddress[at - 1].first != byAddress[at].first ||
                           rows[byAddress[at - 1].second].url != rows[move].url;
        leader[move] = leads ? move : leader[byAddress[at - 1].second];
        rows[leader[move]].arriving += rows[move].moved;
    }
    // Each new address gets a slot of its own, in the moves' order, and is taken apart once.
    std::int64_t slots = 0;
    std::size_t reversedSize = 0;
    for (std::size_t move = 0; move < rows.size(); ++move) {
        MoveRow& row = rows[move];
        if (leader[move] != move) {
            row.newPlace = rows[leader[move]].newPlace;
            continue;
        }
        row.first = true;
        row.newPlace = lastPlace + ++slots;
        row.origin = OriginOf(row.url);
        row.guid = NewGuid();
        reversedSize += row.origin.hostAndPort.size() + 1;
    }
    // Held whole from the start, so that no view into it moves.
    std::string reversedHosts;
    reversedHosts.reserve(reversedSize);
    // Each origin once, so that SQLite need not sort out the distinct ones.
    using Origin = std::pair<std::string_view, std::string_view>;
    struct OriginHash {
        std::size_t operator()(const Origin& origin) const {
            const std::hash<std::string_view> hash;
            return hash(origin.first) * 31 + hash(origin.second);
        }
    };
    std::unordered_set<Origin, OriginHash> origins;
    origins.reserve(std::size_t(slots));
    for (MoveRow& row : rows) {
        if (!row.first) continue;
        const std::size_t at = reversedHosts.size();
        AppendReversedHost(row.origin, reversedHosts);
        row.reversedHost = std::string_view(reversedHosts).substr(at);
        row.firstOfOrigin = origins.insert({row.origin.prefix, row.origin.hostAndPort}).second;
    }
    static const sqlite3_module kModule = MovesModule();
    done = done &&
           sqlite3_create_module_v2(m_database.Handle(), kMovesModule, &kModule, &rows, nullptr) ==
               SQLITE_OK &&
           m_database.Execute("CREATE VIRTUAL TABLE temp.vostrane_moves USING vostrane_moves") ==
               SQLITE_OK &&
           sqlite3_create_function_v2(m_database.Handle(), kNewPlaceFunction, 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, &rows,
                                      NewPlaceOf, nullptr, nullptr, nullptr) == SQLITE_OK;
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
            MoveRow* row = MoveOf(rows, old);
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
        "UPDATE moz_bookmarks SET fk = vostrane_new_place(fk), lastModified = ?1, "
        "syncChangeCounter = syncChangeCounter + 1 WHERE vostrane_new_place(fk) IS NOT NULL",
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
    sqlite3_create_function_v2(m_database.Handle(), kNewPlaceFunction, 1, SQLITE_UTF8, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    m_inTransaction = false;
    return done;
}

}  // namespace vostrane::browsers::firefox
