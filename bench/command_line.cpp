#include "command_line.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

std::size_t ParseCount(const std::string& text) {
    // std::stoull alone would take "-1", " 5" and "5x".
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("not a number: \"" + text + "\"");
    try {
        return static_cast<std::size_t>(std::stoull(text));
    } catch (const std::out_of_range&) {
        throw std::invalid_argument("too large: " + text);
    }
}

std::vector<std::size_t> ParseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        sizes.push_back(ParseCount(text.substr(start, comma - start)));
        if (sizes.back() == 0) throw std::invalid_argument("sizes must be at least 1");
        start = comma + 1;
    }
    return sizes;
}

}  // namespace bench
