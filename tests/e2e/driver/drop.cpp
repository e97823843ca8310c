#include "xdnd_dropper.h"

#include <utility>

#include "e2e_driver.h"

namespace {

// Wine's own path converters, exported by its kernel32 only. Both return a buffer of the
// process heap; Unix paths are in the Unix locale's encoding, UTF-8 here.
using UnixFileNameFunction = char*(CDECL*)(LPCWSTR);
using DosFileNameFunction = WCHAR*(CDECL*)(LPCSTR);

template <typename Function>
Function WineExport(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

// Quoted so that blanks stay inside one argument; neither kind of path can hold a quote.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

XdndDropper::XdndDropper(std::string helperUnixPath)
    : m_helperUnixPath(std::move(helperUnixPath)) {}

std::string XdndDropper::Drop(HWND window, const std::vector<std::wstring>& paths) const {
    const auto toUnix = WineExport<UnixFileNameFunction>("wine_get_unix_file_name");
    const auto toDos = WineExport<DosFileNameFunction>("wine_get_dos_file_name");
    if (!toUnix || !toDos) return "not running under Wine: no wine_get_unix_file_name";

    // Wine names the X window behind each top-level window in this property once the window
    // has been mapped.
    const auto xWindow =
        reinterpret_cast<ULONG_PTR>(::GetPropW(window, L"__wine_x11_whole_window"));
    if (xWindow == 0) return "the window has no X window yet";

    // Started by its Windows name: a bare Unix path would be taken as one on the current drive.
    WCHAR* helperDosPath = toDos(m_helperUnixPath.c_str());
    if (!helperDosPath) return "Wine has no Windows path for " + m_helperUnixPath;
    std::wstring commandLine = Quoted(helperDosPath);
    ::HeapFree(::GetProcessHeap(), 0, helperDosPath);

    commandLine += L" --window " + std::to_wstring(xWindow);
    for (const std::wstring& path : paths) {
        char* unixPath = toUnix(path.c_str());
        if (!unixPath) return "Wine has no Unix path for " + e2e::Utf8(path);
        commandLine += L" " + Quoted(e2e::Wide(unixPath));
        ::HeapFree(::GetProcessHeap(), 0, unixPath);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return "cannot start " + m_helperUnixPath + " (error " +
               std::to_string(::GetLastError()) + ")";
    }
    // A Unix process gets no Windows handles that could be waited on or closed.
    return {};
}
