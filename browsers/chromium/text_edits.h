#pragma once
// Spans of a text, each replaced: what a change makes of a large text without a copy of it, to be
// written out between the text's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrane::browsers::chromium {

class TextEdits {
public:
    struct Edit {
        std::size_t begin = 0;  // the span replaced
        std::size_t end = 0;
        std::string_view text;  // what stands there instead
    };

    // The span [begin, end) replaced by `text`; spans are given in the text's order, apart.
    void Replace(std::size_t begin, std::size_t end, std::string_view text);
    // Room for `count` edits whose texts come to at most `textSize`, before they are given.
    void Reserve(std::size_t count, std::size_t textSize) {
        m_edits.reserve(count);
        m_texts.reserve(textSize);
    }

    std::size_t Count() const { return m_edits.size(); }
    Edit operator[](std::size_t index) const;
    // `text` with every edit made.
    std::string AppliedTo(std::string_view text) const;

private:
    // An edit as kept: thousands of them stand beside a large text, so in 32 bits, which hold
    // every place of a text a bookmarks file holds and all that its edits put in.
    struct Placed {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t at;  // its text in m_texts, which ends where the next one's begins
    };
    std::vector<Placed> m_edits;
    std::string m_texts;  // every edit's text, one after the other
};

}  // namespace vostrane::browsers::chromium
