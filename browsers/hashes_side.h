#pragma once
// What each side of the hashing seam gives the part both share (hashes.cpp).
#include <string>
#include <string_view>

namespace vostrane::browsers {

// The bytes the library's decoder makes of `text`, appended to `bytes`; it may make bytes of text
// that no encoder writes (blanks, line breaks, bits left over) as well as refuse it, and then
// appends nothing.
bool AppendBase64Leniently(std::string_view text, std::string& bytes);

}  // namespace vostrane::browsers
