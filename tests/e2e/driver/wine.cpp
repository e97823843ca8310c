#include "wine.h"

#include "e2e_driver.h"

namespace e2e {

namespace {

// Exported by Wine's own kernel32 only. Both return a buffer of the process heap; Unix paths
// are in the Unix locale's encoding, UTF-8 here.
using UnixFileNameFunction = char*(CDECL*)(LPCWSTR);
using DosFileNameFunction = WCHAR*(CDECL*)(LPCSTR);

template <typename Function>
Function WineExport(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

bool RunningUnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring WindowsPathOfBuildFile(const std::string& path) {
    const auto toDos = WineExport<DosFileNameFunction>("wine_get_dos_file_name");
    if (!toDos || path.empty() || path[0] != '/') return Wide(path);
    WCHAR* dos = toDos(path.c_str());
    if (!dos) throw DriverError("Wine has no Windows path for " + path);
    std::wstring windowsPath(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return windowsPath;
}

std::string UnixPath(const std::wstring& windowsPath) {
    const auto toUnix = WineExport<UnixFileNameFunction>("wine_get_unix_file_name");
    if (!toUnix) throw DriverError("not running under Wine: no Unix paths");
    char* unixName = toUnix(windowsPath.c_str());
    if (!unixName) throw DriverError("Wine has no Unix path for " + Utf8(windowsPath));
    std::string unixPath(unixName);
    ::HeapFree(::GetProcessHeap(), 0, unixName);
    return unixPath;
}

}  // namespace e2e
