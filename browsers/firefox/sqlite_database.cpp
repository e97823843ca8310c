#include "sqlite_database.h"

#include <sqlite3.h>

namespace vostrane::browsers::firefox {
namespace {

// The file name as a URI that asks SQLite to take the database as unchanging ("immutable"):
// the path with '/' for separators, behind an empty authority where it is absolute, and the
// characters a URI gives a meaning of their own escaped.
std::string UnchangingUri(const std::string& fileName) {
    std::string path;
    for (const char c : fileName) {
        switch (c) {
        case '%': path += "%25"; break;
        case '?': path += "%3f"; break;
        case '#': path += "%23"; break;
#ifdef _WIN32
        case '\\': path += '/'; break;
#endif
        default: path += c;
        }
    }
    // "C:/…" and "//server/share/…" (Windows) and "/…" are absolute: after "file://" the empty
    // authority, then the path, which must begin with '/'.
    const bool drive = path.size() > 1 && path[1] == ':';
    const bool absolute = drive || (!path.empty() && path[0] == '/');
    return (absolute ? std::string("file://") + (drive ? "/" : "") : std::string("file:")) + path +
           "?immutable=1";
}

}  // namespace

Database::~Database() { sqlite3_close_v2(m_db); }

int Database::Open(const std::string& path, OpenMode mode) {
    // Each connection is used by one thread only: SQLite need not lock it for every call, which
    // costs as much as reading a column.
    int flags = SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    // SQLite takes file names in UTF-8, as the seam holds them.
    std::string name = path;
    switch (mode) {
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::Unchanging:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = UnchangingUri(name);
        break;
    }
    const int result = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    return result;
}

int Database::Execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

bool Database::ReadOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

int Database::LastError() const { return sqlite3_errcode(m_db); }

Statement::Statement(const Database& database, const char* sql) {
    if (sqlite3_prepare_v2(database.Handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

int Statement::Parameters() const { return sqlite3_bind_parameter_count(m_statement); }

void Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
}

void Statement::Bind(int index, std::string_view text) {
    sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

int Statement::Step() { return sqlite3_step(m_statement); }

void Statement::Reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string_view Statement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_statement, column)))
                : std::string_view();
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

}  // namespace vostrane::browsers::firefox
