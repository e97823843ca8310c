#pragma once
// One rewrite in a folder at a time, whoever rewrites and however the folder was reached.
#include <cstdint>

#include "vostrane/os/folder.h"

namespace vostrane::fs {

// Holds off every other holder of the lock on the same folder, in this process or another,
// until it is released; waits for the current holder first. On POSIX an advisory lock on the
// open folder itself, on Windows a named mutex in the session named after the folder's
// identity (nothing is written to disk).
class FolderLock {
public:
    explicit FolderLock(const Folder& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    std::intptr_t m_handle = -1;
};

}  // namespace vostrane::fs
