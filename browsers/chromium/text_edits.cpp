#include "text_edits.h"

#include <limits>
#include <stdexcept>

namespace vostrane::browsers::chromium {

void TextEdits::Replace(std::size_t begin, std::size_t end, std::string_view text) {
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (end > kMost || text.size() > kMost - m_texts.size())
        throw std::length_error("text edits beyond 32 bits");
    m_edits.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                       static_cast<std::uint32_t>(m_texts.size())});
    m_texts.append(text);
}

TextEdits::Edit TextEdits::operator[](std::size_t index) const {
    const Placed& placed = m_edits[index];
    const std::size_t textEnd = index + 1 < m_edits.size() ? m_edits[index + 1].at : m_texts.size();
    return {placed.begin, placed.end,
            std::string_view(m_texts).substr(placed.at, textEnd - placed.at)};
}

std::string TextEdits::AppliedTo(std::string_view text) const {
    std::string applied;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < Count(); ++i) {
        const Edit edit = (*this)[i];
        applied.append(text.substr(copied, edit.begin - copied)).append(edit.text);
        copied = edit.end;
    }
    return applied.append(text.substr(copied));
}

}  // namespace vostrane::browsers::chromium
