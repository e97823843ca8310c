#include "line_rules.h"

#include <cstring>

namespace vostrane {
namespace {

constexpr std::string_view kUrlKey = "URL=";
constexpr std::string_view kHelpScheme = "ms-help";

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Calls `onLine(line)` for every line of `text`, where `line` excludes its line end.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
    std::size_t start = 0;
    while (start < text.size()) {
        const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
        std::size_t end = found ? static_cast<const char*>(found) - text.data() : text.size();
        std::size_t next = found ? end + 1 : end;
        if (found && end > start && text[end - 1] == '\r') --end;
        if (!onLine(text.substr(start, end - start))) return;
        start = next;
    }
}

}  // namespace

bool IsShortcutFilePath(std::string_view path) {
    return Holds(path, ".url") || Holds(path, ".URL");
}

std::size_t FindSuffixInsertion(std::string_view line, std::string_view suffix) {
    if (!Holds(line, kUrlKey) || Holds(line, kHelpScheme) || Holds(line, suffix))
        return std::string_view::npos;
    const std::size_t slashes = line.find("//");
    if (slashes == std::string_view::npos) return std::string_view::npos;
    const std::size_t hostEnd = line.find_first_of("/?#", slashes + 2);
    return hostEnd == std::string_view::npos ? line.size() : hostEnd;
}

std::size_t FindSuffixErasure(std::string_view line, std::string_view suffix) {
    if (!Holds(line, kUrlKey)) return std::string_view::npos;
    const std::size_t at = line.find(suffix);
    if (at == std::string_view::npos || Holds(line, kHelpScheme)) return std::string_view::npos;
    return at;
}

namespace {

// Appends `line` to `output` with the direction's rule applied; true when the rule changed it.
bool AppendRewrittenLine(std::string_view line, Direction direction, std::string_view suffix,
                         std::string& output) {
    if (direction == Direction::Convert) {
        const std::size_t at = FindSuffixInsertion(line, suffix);
        if (at == std::string_view::npos) {
            output.append(line);
            return false;
        }
        output.append(line.substr(0, at)).append(suffix).append(line.substr(at));
        return true;
    }
    const std::size_t at = FindSuffixErasure(line, suffix);
    if (at == std::string_view::npos) {
        output.append(line);
        return false;
    }
    output.append(line.substr(0, at)).append(line.substr(at + suffix.size()));
    return true;
}

}  // namespace

std::string RewriteLine(std::string_view line, Direction direction, std::string_view suffix) {
    std::string output;
    AppendRewrittenLine(line, direction, suffix, output);
    return output;
}

bool RewriteText(std::string_view input, Direction direction, std::string_view suffix,
                 std::string& output, bool& lineChanged) {
    lineChanged = false;
    if (std::memchr(input.data(), '\0', input.size()) != nullptr) return false;
    output.clear();
    output.reserve(input.size() + input.size() / 16 + suffix.size() + 2);
    ForEachLine(input, [&](std::string_view line) {
        lineChanged |= AppendRewrittenLine(line, direction, suffix, output);
        output.append("\r\n");
        return true;
    });
    return true;
}

bool TextCarriesSuffix(std::string_view input, std::string_view suffix) {
    bool carries = false;
    ForEachLine(input, [&](std::string_view line) {
        if (!Holds(line, "URL")) return true;
        carries = Holds(line, suffix);
        return false;
    });
    return carries;
}

}  // namespace vostrane
