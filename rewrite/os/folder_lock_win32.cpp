#include "vostrane/os/folder_lock.h"

#include <cstdio>

#include "win32_handles.h"

namespace vostrane::fs {

FolderLock::FolderLock(const Folder& folder) {
    // One name for every path that reaches the folder: its identity. The session's namespace:
    // a logon script and the window run in the user's session, and no other user can hold the
    // name to stall them.
    char name[80];
    std::snprintf(name, sizeof name, "Local\\Vostrane.Folder.%llx.%llx",
                  static_cast<unsigned long long>(folder.Id().volume),
                  static_cast<unsigned long long>(folder.Id().index));
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (!mutex) return;
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    // An owner that ended without releasing it leaves the tree as whole as any batch does.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
}

FolderLock::~FolderLock() {
    if (m_handle == -1) return;
    ::ReleaseMutex(AsHandle(m_handle));
    ::CloseHandle(AsHandle(m_handle));
}

}  // namespace vostrane::fs
