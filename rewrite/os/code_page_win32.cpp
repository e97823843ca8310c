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
    // UTF-8 spells every character, but not half of a surrogate pair; it takes no default
    // character, and is asked to refuse such a half only when the caller wants to know.
    const bool utf8 = codePage == CP_UTF8;
    const bool checked = exact != nullptr;
    const DWORD flags = !checked ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = checked && !utf8 ? &usedDefault : nullptr;
    int length =
        ::WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, defaultUsed);
    if (length == 0 && utf8 && checked) {
        *exact = false;
        return Narrow(wide, codePage);
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), size, &narrow[0], length, nullptr,
                          defaultUsed);
    if (exact) *exact = length > 0 && !usedDefault;
    return narrow;
}

}  // namespace vostrane
