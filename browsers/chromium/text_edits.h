#pragma once
// Spans of a text, each replaced: what a change makes of a large text without a copy of it, to be
// written out between the text's own bytes.
#include <cstddef>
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
    struct Placed {
        std::size_t begin;
        std::size_t end;
        std::size_t at;  // its text in m_texts
        std::size_t size;
    };
    std::vector<Placed> m_edits;
    std::string m_texts;  // every edit's text, one after the other
};

}  // namespace vostrane::browsers::chromium
