#include "whole_file.h"

namespace vostrane::browsers {

bool ReadToEnd(fs::InputFile& file, std::string& bytes) {
    // Straight into the string, with room for the read that finds the end.
    const std::uint64_t known = file.KnownSize();
    bytes.resize(known != kUnknownSize ? static_cast<std::size_t>(known) + 1 : 1 << 16);
    std::size_t size = 0;
    for (std::size_t got = 0;; size += got) {
        if (size == bytes.size()) bytes.resize(2 * size);
        if (!file.Read(&bytes[size], bytes.size() - size, got)) return false;
        if (got == 0) break;
    }
    bytes.resize(size);
    return true;
}

fs::OpenStatus ReadWholeFile(const fs::Folder& folder, const std::string& path,
                             std::string& bytes) {
    fs::InputFile file;
    const fs::OpenStatus opened = file.Open(folder, path);
    if (opened != fs::OpenStatus::Opened) return opened;
    return ReadToEnd(file, bytes) ? fs::OpenStatus::Opened : fs::OpenStatus::Unreadable;
}

}  // namespace vostrane::browsers
