#include "vostrane/os/folder_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace vostrane::fs {

// Each Folder is an open file description of its own, and flock keeps two of them apart even
// within one process, so two workers of one batch take turns as two programs do.
FolderLock::FolderLock(const Folder& folder) {
    const int fd = static_cast<int>(folder.Handle());
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) m_handle = fd;
}

FolderLock::~FolderLock() {
    if (m_handle >= 0) ::flock(static_cast<int>(m_handle), LOCK_UN);
}

}  // namespace vostrane::fs
