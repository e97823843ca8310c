#pragma once
// What the POSIX side of the seam shares between its parts: how it tells files and folders
// apart.
#include <sys/stat.h>

#include "vostrane/os/folder.h"

namespace vostrane::fs {

inline FolderId IdOf(const struct stat& status) {
    return FolderId{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace vostrane::fs
