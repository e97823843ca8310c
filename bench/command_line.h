#pragma once
// The values that both benchmarks take on their command lines.
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Decimal digits and nothing else; throws std::invalid_argument otherwise.
std::size_t ParseCount(const std::string& text);

// The value of --sizes: counts of shortcut files separated by commas, none of them 0; throws
// std::invalid_argument otherwise.
std::vector<std::size_t> ParseSizes(const std::string& text);

}  // namespace bench
