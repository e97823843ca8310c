// Win32 side: names are in the ANSI code page, the console shows its own output code page
// (the OEM one by default, which need not be the ANSI one), and text goes from one to the
// other through UTF-16.
#include <windows.h>

#include "vostrane/os/code_page.h"
#include "platform.h"

namespace vostrane::cli::platform {

std::string FromNative(std::string_view bytes) {
    return vostrane::Narrow(vostrane::Widen(bytes, CP_ACP), CP_UTF8);
}

std::string ForConsole(std::string_view text) {
    // A process started without a console (a scheduled task, say) writes to files only, which
    // Windows programs read in the ANSI code page.
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) codePage = ::GetACP();
    if (codePage == CP_UTF8) return std::string(text);
    return vostrane::Narrow(vostrane::Widen(text, CP_UTF8), codePage);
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

}  // namespace vostrane::cli::platform
