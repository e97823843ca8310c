#include "whole_file.h"

#include <algorithm>

#include "ignoring_sax.h"

namespace vostrane::browsers {
namespace {

using json = nlohmann::json;

// Only counts how deep the values nest, and stops past the limit: the parser keeps its own
// state on the heap, but the tree it builds is copied and compared by recursion, which a file
// nested deep enough overflows.
class DepthCheck : public IgnoringSax {
public:
    bool TooDeep() const { return m_tooDeep; }

    bool start_object(std::size_t) override { return Enter(); }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }

private:
    bool Enter() {
        m_tooDeep = ++m_depth > kJsonDepthLimit;
        return !m_tooDeep;
    }
    bool Leave() {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
    bool m_tooDeep = false;
};

}  // namespace

Reason RefusalFor(FileRead read) {
    switch (read) {
    case FileRead::Read: return Reason::None;
    case FileRead::Gone:
    case FileRead::Unreadable: return Reason::Unreadable;
    case FileRead::TooLarge: return Reason::TooLarge;
    case FileRead::TooDeep: return Reason::TooDeep;
    case FileRead::NotAnObject: return Reason::NotUnderstood;
    }
    return Reason::NotUnderstood;
}

FileRead ReadToEnd(fs::InputFile& file, std::uint64_t limit, std::string& bytes,
                   std::size_t padding) {
    // A size the file system knows is refused before anything is allotted for it.
    const std::uint64_t known = file.KnownSize();
    if (known != kUnknownSize && known > limit) return FileRead::TooLarge;
    if (known != kUnknownSize) bytes.reserve(static_cast<std::size_t>(known) + 1 + padding);
    // Straight into the string, with room for the read that finds the end.
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(known != kUnknownSize ? known + 1 : 1 << 16, limit + 1)));
    std::size_t size = 0;
    for (std::size_t got = 0;; size += got) {
        // A file that grows while it is read is held to the same limit.
        if (size > limit) return FileRead::TooLarge;
        if (size == bytes.size())
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(2 * size, limit + 1)));
        if (!file.Read(&bytes[size], bytes.size() - size, got)) return FileRead::Unreadable;
        if (got == 0) break;
    }
    bytes.resize(size);
    return FileRead::Read;
}

FileRead ReadWholeFile(const fs::Folder& folder, const std::string& path, std::uint64_t limit,
                       std::string& bytes) {
    fs::InputFile file;
    switch (file.Open(folder, path)) {
    case fs::OpenStatus::Opened: return ReadToEnd(file, limit, bytes);
    case fs::OpenStatus::Gone: return FileRead::Gone;
    default: return FileRead::Unreadable;
    }
}

FileRead ReadJsonObject(const fs::Folder& folder, const std::string& path, json& object) {
    std::string bytes;
    const FileRead read = ReadWholeFile(folder, path, kSmallFileLimit, bytes);
    if (read != FileRead::Read) return read;
    return ParseJsonObject(bytes, object);
}

FileRead ParseJsonObject(std::string_view bytes, json& object) {
    DepthCheck depth;
    if (!json::sax_parse(bytes, &depth)) {
        return depth.TooDeep() ? FileRead::TooDeep : FileRead::NotAnObject;
    }
    json parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_object()) return FileRead::NotAnObject;
    object = std::move(parsed);
    return FileRead::Read;
}

const json* Member(const json* value, const char* key) {
    if (!value || !value->is_object()) return nullptr;
    const auto found = value->find(key);
    return found != value->end() ? &*found : nullptr;
}

}  // namespace vostrane::browsers
