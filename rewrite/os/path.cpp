#include "vostrane/os/path.h"

namespace vostrane::fs {

namespace {

#ifdef _WIN32
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// The separator after "C:" (or the "\\?\C:" of a long path) belongs to the root: "C:" alone
// names the drive's current folder.
bool FollowsDrive(std::string_view path, std::size_t separator) {
    return separator > 0 && path[separator - 1] == ':';
}
#else
bool IsSeparator(char c) { return c == '/'; }
bool FollowsDrive(std::string_view, std::size_t) { return false; }
#endif

// UTF-8 keeps every byte of a character beyond ASCII above 0x7F: none is taken for a
// separator.
std::size_t LastSeparator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return std::string_view::npos;
}

}  // namespace

bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && LastSeparator(path) == path.size() - 1;
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!folder.empty() && !EndsWithSeparator(folder)) joined += kSeparator;
    return joined.append(name);
}

std::string Name(std::string_view path) {
    const std::size_t cut = LastSeparator(path);
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

const char* NameIn(const std::string& path) {
    const std::size_t cut = LastSeparator(path);
    return path.c_str() + (cut == std::string_view::npos ? 0 : cut + 1);
}

std::string Parent(std::string_view path) {
    const std::size_t cut = LastSeparator(path);
    if (cut == std::string_view::npos) return {};
    const bool root = cut == 0 || FollowsDrive(path, cut);
    return std::string(path.substr(0, root ? cut + 1 : cut));
}

std::string TemporaryCopyPath(std::string_view path, int attempt) {
    std::string copy(path);
    if (attempt > 0) copy.append(".").append(std::to_string(attempt));
    return copy.append(".tmp");
}

}  // namespace vostrane::fs
