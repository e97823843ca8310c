#pragma once
// What a file carries besides its bytes that a rewritten copy must carry too, and that a
// listing may already know, so that opening the file need not ask again. Each platform has its
// own facts.
#include <cstdint>

namespace vostrane::fs {

#ifdef _WIN32
struct FileFacts {
    unsigned long attributes = 0;    // FILE_ATTRIBUTE_*
    std::uint64_t creationTime = 0;  // FILETIME
};
#else
struct FileFacts {
    unsigned long mode = 0;  // permission bits, set-ID and sticky bits
    unsigned long owner = 0;
    unsigned long group = 0;
};
#endif

}  // namespace vostrane::fs
