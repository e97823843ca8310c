#pragma once
// Splitting and joining paths, the one way every part of the programs does it. Paths are UTF-8
// on Windows (raw bytes on POSIX). On Windows both '\' and '/' separate, on POSIX only '/'.
#include <string>
#include <string_view>

namespace vostrane::fs {

// What this system puts between a folder and a name.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Whether `path` ends in a separator: such a path names a folder, whose entries "*.*" behind it
// lists.
bool EndsWithSeparator(std::string_view path);

// `folder`, a separator unless it already ends in one, then `name`; `name` alone when `folder`
// is empty.
std::string Join(std::string_view folder, std::string_view name);

// What follows the last separator: "C:\a\b.url" gives "b.url", "C:\" gives nothing, a path
// without a separator is its own name.
std::string Name(std::string_view path);
// The same name inside `path` itself, ending where `path` ends, for the calls that take a
// folder and a name once per file: no copy is made.
const char* NameIn(const std::string& path);

// What comes before the last separator, the separator kept where it makes a root ("C:\", "\",
// "/"): "C:\a\b.url" gives "C:\a", "C:\a" and "C:\" give "C:\". Empty when there is no
// separator.
std::string Parent(std::string_view path);

// The names a temporary copy of the file at `path` may take beside it, in the order they are
// tried, `attempt` counting from 0: "a.url.tmp", then "a.url.1.tmp", "a.url.2.tmp" and so on,
// so that a file of the user's at one name is passed over, never written through or removed.
std::string TemporaryCopyPath(std::string_view path, int attempt);
constexpr int kTemporaryCopyAttempts = 100;

}  // namespace vostrane::fs
