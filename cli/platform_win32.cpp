// Win32 side: names are in the ANSI code page, the console shows its own output code page
// (the OEM one by default, which need not be the ANSI one), and text goes from one to the
// other through UTF-16.
#include <windows.h>

#include "platform.h"

namespace platform {

namespace {

std::wstring Widen(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::string FromNative(std::string_view bytes) { return Narrow(Widen(bytes, CP_ACP), CP_UTF8); }

std::string ForConsole(std::string_view text) {
    // A process started without a console (a scheduled task, say) writes to files only, which
    // Windows programs read in the ANSI code page.
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) codePage = ::GetACP();
    if (codePage == CP_UTF8) return std::string(text);
    return Narrow(Widen(text, CP_UTF8), codePage);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

int TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &screen)) return 80;
    return screen.srWindow.Right - screen.srWindow.Left + 1;
}

}  // namespace platform
