#pragma once
// What the console program needs of the system beyond the core's file-system seam: the
// encodings on the way in and out, and whether standard error is a terminal a person watches.
//
// The program builds every text it shows or reports in UTF-8. Names and lines come from the
// file system in its own bytes: the ANSI code page on Windows, raw bytes on POSIX, where they
// are taken as they are (a name that is not UTF-8 stays so, and the report writer replaces
// what JSON cannot hold).
#include <cstdio>
#include <string>
#include <string_view>

namespace vostrane::cli::platform {

// Bytes as the file system and the shortcut files hold them, as UTF-8 text.
std::string FromNative(std::string_view bytes);

// UTF-8 text as the console shows it: in its output code page on Windows (the ANSI code page
// when there is no console), unchanged elsewhere.
std::string ForConsole(std::string_view text);

// Writes UTF-8 text to standard output or error as the console shows it, at once.
inline void WriteText(std::FILE* stream, std::string_view text) {
    const std::string bytes = ForConsole(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// True when standard error is a terminal or console, not a pipe, file or null device.
bool StandardErrorIsTerminal();
// The width of that terminal in columns; 80 when it cannot be told.
int TerminalColumns();

}  // namespace vostrane::cli::platform
