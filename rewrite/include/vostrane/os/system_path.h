#pragma once
// Windows: the programs hold every path and name in UTF-8, the system's wide calls take UTF-16.
// This is the one place where a path changes form on its way to the system and back.
#include <string>
#include <string_view>

namespace vostrane::fs {

// `path` as the wide calls take it: made absolute, its "." and ".." resolved and '/' turned
// into '\', then in the long "\\?\" form, which reaches any depth. A path in that form or a
// device's ("\\.\") is taken as it is.
std::wstring SystemPath(std::string_view path);

// A name or path the system gave. `exact`, when given, is set to whether it has a UTF-8
// spelling at all: a name holding half of a surrogate pair has none.
std::string FromSystem(std::wstring_view wide, bool* exact = nullptr);

// The longest path the wide calls take, in UTF-16 units, "\\?\" form included.
constexpr std::size_t kLongestSystemPath = 32767;

}  // namespace vostrane::fs
