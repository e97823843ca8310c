#pragma once
// places.sqlite databases for the tests: made from the SQL that Firefox's own databases were
// dumped to (firefox_files.h), and read back row by row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using Rows = std::vector<std::vector<std::string>>;

// Every bookmark's address, as Firefox shows them (a tag's entries are no bookmarks of their own).
inline constexpr char kBookmarkAddresses[] =
    "SELECT b.guid, p.url FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk WHERE b.type = 1 "
    "AND b.parent NOT IN (SELECT id FROM moz_bookmarks WHERE parent = (SELECT id FROM "
    "moz_bookmarks WHERE guid = 'tags________')) ORDER BY b.guid";

// Rows of a query, every value as text ("NULL" for none).
inline Rows Query(sqlite3* db, const std::string& sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            rows.back().push_back(text ? text : "NULL");
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

class Database {
public:
    // SQLite takes UTF-8 names, as the tree holds them.
    explicit Database(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Rows Query(const std::string& sql) const { return ::Query(m_db, sql); }
    void Execute(const std::string& sql) const {
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// A database at `path` that holds what `sql` makes, in Firefox's journal mode.
inline void WritePlaces(const std::string& path, const std::string& sql) {
    Database db(path);
    db.Execute(sql);
    db.Query("PRAGMA journal_mode = WAL");
}

// The fixture of `sql`, in memory.
inline Rows QueryFixture(const std::string& sql, const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    Rows rows = Query(db, query);
    sqlite3_close(db);
    return rows;
}
