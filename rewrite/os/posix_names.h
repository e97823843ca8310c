#pragma once
// How the POSIX side of the seam names an entry relative to its folder's descriptor.
#include <string>

namespace vostrane::fs {

// The entry's name in its folder: what is opened relative to the folder's descriptor.
inline const char* NameIn(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1;
}

}  // namespace vostrane::fs
