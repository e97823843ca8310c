// Win32 side: a console is written in UTF-16; a pipe or a file gets the console's own output
// code page (the OEM one by default, which need not be the ANSI one), as scripts read it.
#include <windows.h>
#include <io.h>

#include <algorithm>

#include "vostrane/os/code_page.h"
#include "platform.h"

namespace vostrane::cli::platform {

std::string FromShortcutText(std::string_view bytes) {
    return vostrane::Narrow(vostrane::Widen(bytes, CP_ACP), CP_UTF8);
}

void WriteText(std::FILE* stream, std::string_view text) {
    std::fflush(stream);
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = vostrane::Widen(text, CP_UTF8);
        std::size_t done = 0;
        while (done < wide.size()) {
            // Consoles take a limited amount at a time.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            DWORD written = 0;
            if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) ||
                written == 0)
                break;
            done += written;
        }
        return;
    }
    // A process started without a console (a scheduled task, say) writes to files only, which
    // Windows programs read in the ANSI code page.
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0) codePage = ::GetACP();
    const std::string bytes = codePage == CP_UTF8
                                  ? std::string(text)
                                  : vostrane::Narrow(vostrane::Widen(text, CP_UTF8), codePage);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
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
