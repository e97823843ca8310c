#pragma once
// The rules that decide what happens to a shortcut file's text. Pure functions over bytes:
// no file access, so they are tested by tables.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vostrane {

enum class Direction { Convert, Revert };

// A path names a shortcut file when ".url", or failing that ".URL", stands anywhere in it
// (folder names included, case-sensitive).
bool IsShortcutFilePath(std::string_view path);

// Where the convert rule inserts the suffix into one line, or npos when the line stays as it
// is: only lines holding "URL=" and a "//", never "ms-help" lines or lines already holding the
// suffix. The insertion point is the end of the host and port: the first '/', '?' or '#' after
// the first "//", or the end of the line.
std::size_t FindSuffixInsertion(std::string_view line, std::string_view suffix);

// Where the revert rule erases the suffix from one line (its first occurrence), or npos.
std::size_t FindSuffixErasure(std::string_view line, std::string_view suffix);

// Applies one direction's rule to one line (without its line end).
std::string RewriteLine(std::string_view line, Direction direction, std::string_view suffix);

// Rewrites a whole file's bytes line by line. A line ends at LF; a CR right before that LF
// belongs to the line end, any other CR is an ordinary byte; a last line without LF counts.
// Every line is written with CR LF. Returns false, leaving `output` unspecified, when the input
// holds a NUL byte: such a file is no text and must not be rewritten.
// `lineChanged` tells whether the rule changed at least one line.
bool RewriteText(std::string_view input, Direction direction, std::string_view suffix,
                 std::string& output, bool& lineChanged);

// The state probe over a file's bytes: the first line that holds "URL" decides, and it answers
// whether that line holds the suffix. False when no line holds "URL".
bool TextCarriesSuffix(std::string_view input, std::string_view suffix);

}  // namespace vostrane
