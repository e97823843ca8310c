#include "vostrane/line_rules.h"

#include <algorithm>

namespace vostrane {
namespace {

constexpr std::string_view kUrlKey = "URL=";
constexpr std::string_view kUrl = "URL";
constexpr std::string_view kHelpScheme = "ms-help";
constexpr std::string_view kSlashes = "//";

bool EndsHost(char c) {
    return static_cast<unsigned char>(c) < 0x21 || c == '/' || c == '?' || c == '#';
}

}  // namespace

bool IsShortcutFilePath(std::string_view path) {
    return path.find(".url") != std::string_view::npos ||
           path.find(".URL") != std::string_view::npos;
}

bool IsShortcutFileName(std::string_view path) {
    constexpr std::string_view kExtension = ".url";
    if (path.size() < kExtension.size()) return false;
    const std::string_view end = path.substr(path.size() - kExtension.size());
    return std::equal(end.begin(), end.end(), kExtension.begin(), [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

LineScanner::LineScanner(std::string_view suffix)
    : m_suffix(suffix),
      m_longestPart(
          std::max({kUrlKey.size(), kHelpScheme.size(), kSlashes.size(), suffix.size()})) {
    m_tail.reserve(m_longestPart);
}

void LineScanner::Reset() {
    m_facts = LineFacts{};
    m_tail.clear();
}

void LineScanner::Track(std::string_view part, std::string_view piece, std::uint64_t& at) const {
    if (at != kNowhere || part.empty()) return;
    // A match that starts in the tail of what came before, the earliest first: the tail is too
    // short to hold the whole part, and the piece holds the rest of it.
    const std::string_view tail =
        std::string_view(m_tail).substr(m_tail.size() - std::min(m_tail.size(), part.size() - 1));
    for (std::size_t start = 0; start < tail.size(); ++start) {
        const std::string_view inTail = tail.substr(start);
        if (part.substr(0, inTail.size()) == inTail &&
            piece.substr(0, part.size() - inTail.size()) == part.substr(inTail.size())) {
            at = m_facts.length - inTail.size();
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
        const std::uint64_t hostStart = m_facts.slashesAt + kSlashes.size();
        const std::size_t from =
            hostStart > m_facts.length ? static_cast<std::size_t>(hostStart - m_facts.length) : 0;
        const auto end =
            std::find_if(piece.begin() + std::min(from, piece.size()), piece.end(), EndsHost);
        if (end != piece.end()) m_facts.hostEndAt = m_facts.length + (end - piece.begin());
    }
    m_facts.length += piece.size();

    const std::size_t keep = m_longestPart - 1;
    if (piece.size() >= keep) {
        m_tail.assign(piece.substr(piece.size() - keep));
    } else {
        m_tail.append(piece);
        if (m_tail.size() > keep) m_tail.erase(0, m_tail.size() - keep);
    }
}

std::uint64_t EditPoint(const LineFacts& facts, Direction direction) {
    if (facts.urlKeyAt == kNowhere || facts.helpSchemeAt != kNowhere) return kNowhere;
    if (direction == Direction::Revert) return facts.suffixAt;
    if (facts.suffixAt != kNowhere || facts.slashesAt == kNowhere) return kNowhere;
    return facts.hostEndAt == kNowhere ? facts.length : facts.hostEndAt;
}

void AppendEdited(std::string_view piece, std::uint64_t position, bool lastPiece,
                  std::uint64_t editAt, Direction direction, std::string_view suffix,
                  std::string& output) {
    const std::uint64_t end = position + piece.size();
    if (direction == Direction::Convert) {
        if (editAt == kNowhere || editAt < position || editAt > end ||
            (editAt == end && !lastPiece)) {
            output.append(piece);
            return;
        }
        const std::size_t at = static_cast<std::size_t>(editAt - position);
        output.append(piece.substr(0, at)).append(suffix).append(piece.substr(at));
        return;
    }
    if (editAt == kNowhere || editAt >= end || editAt + suffix.size() <= position) {
        output.append(piece);
        return;
    }
    const std::size_t from = static_cast<std::size_t>(std::max(editAt, position) - position);
    const std::size_t to =
        static_cast<std::size_t>(std::min(editAt + suffix.size(), end) - position);
    output.append(piece.substr(0, from)).append(piece.substr(to));
}

}  // namespace vostrane
