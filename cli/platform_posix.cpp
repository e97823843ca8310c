// POSIX side: names are bytes, and the terminal is told to expect UTF-8 from us, as the
// locale of every system we run on does.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform.h"

namespace vostrane::cli::platform {

std::string FromShortcutText(std::string_view bytes) { return std::string(bytes); }

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

}  // namespace vostrane::cli::platform
