#pragma once
// Ends this process with SIGKILL in the middle of the next SQLite transaction, as a kill or a
// power cut would: at its `row`th changed row, or as it commits (0). POSIX only.
#include <signal.h>
#include <sqlite3.h>

namespace sqlite_kill {

inline int g_rowsLeft = 0;

inline void KillAtRow(void*, int, const char*, const char*, sqlite3_int64) {
    if (--g_rowsLeft == 0) ::raise(SIGKILL);
}

inline int KillAtCommit(void*) {
    ::raise(SIGKILL);
    return 0;
}

// Every connection this process opens from now on gets the hook.
inline int InstallOnConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    if (g_rowsLeft > 0)
        sqlite3_update_hook(db, KillAtRow, nullptr);
    else
        sqlite3_commit_hook(db, KillAtCommit, nullptr);
    return SQLITE_OK;
}

inline void KillInNextTransaction(int row) {
    g_rowsLeft = row;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstallOnConnection));
}

}  // namespace sqlite_kill
