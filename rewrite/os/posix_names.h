#pragma once
// What the POSIX side of the seam shares between its parts: how it names an entry relative to
// its folder's descriptor, and how it tells files and folders apart.
#include <sys/stat.h>

#include <string>

#include "folder.h"

namespace vostrane::fs {

// The entry's name in its folder: what is opened relative to the folder's descriptor.
inline const char* NameIn(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1;
}

inline FolderId IdOf(const struct stat& status) {
    return FolderId{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace vostrane::fs
