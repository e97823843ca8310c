#include "vostrane/os/code_page.h"

#include <windows.h>

namespace vostrane {

std::wstring Widen(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

std::string Narrow(std::wstring_view wide, unsigned codePage, bool* exact) {
    if (exact) *exact = true;
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // UTF-8 spells everything, and takes neither flags nor a default character.
    const bool checked = exact && codePage != CP_UTF8;
    const DWORD flags = checked ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = checked ? &usedDefault : nullptr;
    const int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, defaultUsed);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, &narrow[0], length, nullptr,
                          defaultUsed);
    if (exact) *exact = length > 0 && !usedDefault;
    return narrow;
}

bool IsAnsiLeadByte(char byte) { return ::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE; }

}  // namespace vostrane
