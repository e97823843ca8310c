#pragma once
// The few things the Firefox store asks of SQLite, with the handles closed however a function
// ends.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vostrane::browsers::firefox {

// How a database is opened. Never through a symbolic link in its own name, and never created.
enum class OpenMode {
    ReadWrite,
    // Reading only. Where SQLite finds a write-ahead log beside the database it reads it too, and
    // keeps that log's shared-memory index beside it.
    ReadOnly,
    // Reading only a database that has no log or journal beside it, as a file that nobody
    // changes meanwhile: SQLite makes, locks and changes nothing beside it.
    Unchanging,
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The database file at `path` (narrow, as the file-system seam spells paths). SQLite's
    // result code: SQLITE_OK when open.
    int Open(const std::string& path, OpenMode mode);
    // SQL without results; SQLite's result code.
    int Execute(const char* sql);
    // Whether the file could be opened for reading only, whatever was asked.
    bool ReadOnly() const;
    // The result code of the last call that failed.
    int LastError() const;
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    Statement(const Database& database, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the SQL names what the database does not hold.
    bool Prepared() const { return m_statement != nullptr; }
    // How many parameters the SQL has.
    int Parameters() const;
    // Each sets the parameter ?`index` (1 for the first) of the next run.
    void Bind(int index, std::int64_t value);
    void Bind(int index, std::string_view text);
    // The next row: SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    // Readies the statement to run again, with the parameters bound anew.
    void Reset();

    // The current row's columns (0 for the first).
    std::int64_t Integer(int column) const;
    std::string_view Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace vostrane::browsers::firefox
