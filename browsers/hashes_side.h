#pragma once
// What each side of the hashing seam gives the part both share (hashes.cpp).
#include <string>
#include <string_view>

namespace vostrane::browsers {

// The bytes the library's decoder makes of `text`; it may make bytes of text that no encoder
// writes (blanks, line breaks, bits left over) as well as refuse it.
bool DecodeBase64Leniently(std::string_view text, std::string& bytes);

}  // namespace vostrane::browsers
