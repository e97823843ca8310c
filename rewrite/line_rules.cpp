#include "line_rules.h"

#include <algorithm>
#include <cstring>

namespace vostrane {
namespace {

constexpr std::string_view kUrlKey = "URL=";
constexpr std::string_view kUrl = "URL";
constexpr std::string_view kHelpScheme = "ms-help";
constexpr std::string_view kSlashes = "//";
constexpr char kHostEnds[] = "/?#";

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
    const std::size_t slashes = line.find(kSlashes);
    if (slashes == std::string_view::npos) return std::string_view::npos;
    const std::size_t hostEnd = line.find_first_of(kHostEnds, slashes + kSlashes.size());
    return hostEnd == std::string_view::npos ? line.size() : hostEnd;
}

std::size_t FindSuffixErasure(std::string_view line, std::string_view suffix) {
    if (!Holds(line, kUrlKey)) return std::string_view::npos;
    const std::size_t at = line.find(suffix);
    if (at == std::string_view::npos || Holds(line, kHelpScheme)) return std::string_view::npos;
    return at;
}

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
        if (!Holds(line, kUrl)) return true;
        carries = Holds(line, suffix);
        return false;
    });
    return carries;
}

LineScanner::LineScanner(std::string_view suffix)
    : m_suffix(suffix),
      m_longestPart(std::max({kUrlKey.size(), kHelpScheme.size(), kSlashes.size(), suffix.size()})) {
    m_tail.reserve(m_longestPart);
}

void LineScanner::Track(std::string_view part, std::string_view piece, std::uint64_t& at) const {
    if (at != kNowhere || part.empty()) return;
    const std::size_t tailUsed = std::min(m_tail.size(), part.size() - 1);
    if (tailUsed > 0) {
        // Too short to hold the whole part: any match here starts in the tail.
        std::string joint(m_tail, m_tail.size() - tailUsed);
        joint.append(piece.substr(0, part.size() - 1));
        const std::size_t found = joint.find(part);
        if (found != std::string::npos) {
            at = m_facts.length - tailUsed + found;
            return;
        }
    }
    const std::size_t found = piece.find(part);
    if (found != std::string_view::npos) at = m_facts.length + found;
}

void LineScanner::Feed(std::string_view piece) {
    Track(kUrlKey, piece, m_facts.urlKeyAt);
    Track(kUrl, piece, m_facts.urlAt);
    Track(kHelpScheme, piece, m_facts.helpSchemeAt);
    Track(m_suffix, piece, m_facts.suffixAt);
    Track(kSlashes, piece, m_facts.slashesAt);
    if (m_facts.slashesAt != kNowhere && m_facts.hostEndAt == kNowhere) {
        const std::uint64_t from =
            std::max(m_facts.slashesAt + kSlashes.size(), m_facts.length) - m_facts.length;
        const std::size_t found = piece.find_first_of(kHostEnds, static_cast<std::size_t>(from));
        if (found != std::string_view::npos) m_facts.hostEndAt = m_facts.length + found;
    }
    m_facts.length += piece.size();

    if (piece.size() >= m_longestPart) {
        m_tail.assign(piece.substr(piece.size() - (m_longestPart - 1)));
    } else {
        m_tail.append(piece);
        if (m_tail.size() > m_longestPart - 1) m_tail.erase(0, m_tail.size() - (m_longestPart - 1));
    }
}

std::uint64_t SuffixInsertion(const LineFacts& facts) {
    if (facts.urlKeyAt == kNowhere || facts.helpSchemeAt != kNowhere || facts.suffixAt != kNowhere ||
        facts.slashesAt == kNowhere)
        return kNowhere;
    return facts.hostEndAt == kNowhere ? facts.length : facts.hostEndAt;
}

std::uint64_t SuffixErasure(const LineFacts& facts) {
    if (facts.urlKeyAt == kNowhere || facts.helpSchemeAt != kNowhere) return kNowhere;
    return facts.suffixAt;
}

}  // namespace vostrane
