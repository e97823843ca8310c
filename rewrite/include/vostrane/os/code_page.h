#pragma once
// Text between a Windows code page and UTF-16, the one way every part of the programs converts.
#include <string>
#include <string_view>

namespace vostrane {

std::wstring Widen(std::string_view text, unsigned codePage);
// `exact`, when given, is set to whether every character has a spelling in the code page; no
// best-fit look-alike is put in place of one that has none.
std::string Narrow(std::wstring_view wide, unsigned codePage, bool* exact = nullptr);

}  // namespace vostrane
