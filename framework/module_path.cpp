#include "module_path.h"

#include <windows.h>

namespace {

struct FileNameParts {
    std::size_t nameStart;
    std::size_t extensionStart;  // the name's end when it has no extension
};

FileNameParts SplitFileName(const std::string& path) {
    std::size_t nameStart = 0;
    std::size_t lastDot = std::string::npos;
    for (const char* p = path.c_str(); *p != '\0'; p = ::CharNextA(p)) {
        const std::size_t offset = static_cast<std::size_t>(p - path.c_str());
        if (*p == '\\' || *p == '/' || *p == ':') {
            nameStart = offset + 1;
            lastDot = std::string::npos;
        } else if (*p == '.') {
            lastDot = offset;
        }
    }
    return {nameStart, lastDot != std::string::npos ? lastDot : path.size()};
}

}  // namespace

std::string GetModuleFilePath() {
    // The path may be longer than MAX_PATH; a filled buffer means it may have been cut.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string FileTitleOf(const std::string& path) {
    const FileNameParts parts = SplitFileName(path);
    return path.substr(parts.nameStart, parts.extensionStart - parts.nameStart);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    return path.substr(0, SplitFileName(path).extensionStart) + extension;
}
