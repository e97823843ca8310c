#include "text_edits.h"

namespace vostrane::browsers::chromium {

void TextEdits::Replace(std::size_t begin, std::size_t end, std::string_view text) {
    m_edits.push_back({begin, end, m_texts.size(), text.size()});
    m_texts.append(text);
}

TextEdits::Edit TextEdits::operator[](std::size_t index) const {
    const Placed& placed = m_edits[index];
    return {placed.begin, placed.end, std::string_view(m_texts).substr(placed.at, placed.size)};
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
