#pragma once
// What the console program needs of the system beyond the core's file-system seam: the
// encodings on the way in and out, and whether standard error is a terminal a person watches.
//
// The program builds every text it shows or reports in UTF-8, and paths are UTF-8 already (on
// POSIX raw bytes, taken as they are: a name that is not UTF-8 stays so, and the report writer
// replaces what JSON cannot hold). Only the lines of shortcut files come in another form: the
// ANSI code page on Windows.
#include <cstdio>
#include <string>
#include <string_view>

namespace vostrane::cli::platform {

// A line of a shortcut file, as UTF-8 text.
std::string FromShortcutText(std::string_view bytes);

// Writes UTF-8 text to standard output or error at once: on a Windows console as it is, every
// character shown; into a pipe or a file on Windows in the console's output code page (the ANSI
// code page when there is no console), which a character outside it leaves as '?'; unchanged
// elsewhere.
void WriteText(std::FILE* stream, std::string_view text);

// True when standard error is a terminal or console, not a pipe, file or null device.
bool StandardErrorIsTerminal();
// The width of that terminal in columns; 80 when it cannot be told.
int TerminalColumns();

}  // namespace vostrane::cli::platform
