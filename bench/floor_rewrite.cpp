#include "floor_rewrite.h"

#include <algorithm>
#include <cstring>

namespace bench {

bool FloorConvertText(std::string_view in, std::string_view suffix, std::string& out) {
    if (std::memchr(in.data(), '\0', in.size())) return false;
    out.clear();
    std::size_t start = 0;
    while (start < in.size()) {
        const char* lf =
            static_cast<const char*>(std::memchr(in.data() + start, '\n', in.size() - start));
        std::size_t end = lf ? static_cast<std::size_t>(lf - in.data()) : in.size();
        const std::size_t next = lf ? end + 1 : end;
        if (lf && end > start && in[end - 1] == '\r') --end;
        const std::string_view line = in.substr(start, end - start);
        std::size_t at = std::string_view::npos;
        if (line.find("URL=") != std::string_view::npos &&
            line.find("ms-help") == std::string_view::npos &&
            line.find(suffix) == std::string_view::npos) {
            const std::size_t slashes = line.find("//");
            if (slashes != std::string_view::npos)
                at = std::min(line.find_first_of("/?#", slashes + 2), line.size());
        }
        if (at == std::string_view::npos) {
            out.append(line);
        } else {
            out.append(line.substr(0, at)).append(suffix).append(line.substr(at));
        }
        out.append("\r\n");
        start = next;
    }
    return true;
}

}  // namespace bench
