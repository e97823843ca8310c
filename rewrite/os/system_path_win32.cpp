#include "vostrane/os/system_path.h"

#include <windows.h>

#include "vostrane/os/code_page.h"

namespace vostrane::fs {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start) {
    return text.compare(0, std::char_traits<wchar_t>::length(start), start) == 0;
}

}  // namespace

std::wstring SystemPath(std::string_view path) {
    std::wstring wide = Widen(path, CP_UTF8);
    if (wide.empty() || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
    // The long form is passed to the file system as it stands: nothing in it is resolved, so
    // it is made of the full path that the system would have resolved.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return full;
}

std::string FromSystem(std::wstring_view wide, bool* exact) { return Narrow(wide, CP_UTF8, exact); }

}  // namespace vostrane::fs
