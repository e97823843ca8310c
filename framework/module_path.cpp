#include "module_path.h"

#include <windows.h>

#include "vostrane/os/path.h"

namespace {

// A name without its extension. No byte of a double-byte character is a '.'.
std::string WithoutExtension(const std::string& name) { return name.substr(0, name.rfind('.')); }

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
    return WithoutExtension(vostrane::fs::Name(path));
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const std::string name = vostrane::fs::Name(path);
    return path.substr(0, path.size() - name.size()) + WithoutExtension(name) + extension;
}
