#include "hashes.h"

#include "hashes_side.h"

namespace vostrane::browsers {
namespace {

// Written in bytes and without branches, so that the compiler checks many characters at a time.
unsigned char OutsideAlphabet(unsigned char c) {
    const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');  // either case
    const auto digit = static_cast<unsigned char>(c - '0');
    return static_cast<unsigned char>(!((letter < 26) | (digit < 10) | (c == '+') | (c == '/')));
}

// The place of `c` in the alphabet.
unsigned ValueOf(unsigned char c) {
    if (c - unsigned('A') < 26) return c - 'A';
    if (c - unsigned('a') < 26) return c - 'a' + 26;
    if (c - unsigned('0') < 10) return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

}  // namespace

// The number of bytes `text` stands for when it is what an encoder makes of them: whole groups of
// four, every character of the alphabet but for one or two `=` that end the last group, and no
// bits set in that group beyond the bytes it holds (one byte fills 8 of the 12 bits of two
// characters, two bytes 16 of 18). These are exactly the texts that encode back from what they
// decode to: a decoder that takes more (blanks, line breaks, `=` within, bits left over) makes of
// them bytes that encode to another text.
bool IsCanonicalBase64(std::string_view text, std::size_t& byteCount) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view characters = text.substr(0, text.size() - padding);
    unsigned char outside = 0;
    for (const char c : characters) outside |= OutsideAlphabet(static_cast<unsigned char>(c));
    if (outside) return false;
    byteCount = text.size() / 4 * 3 - padding;
    if (padding == 0) return true;
    const unsigned last = ValueOf(static_cast<unsigned char>(characters.back()));
    return (last & (padding == 1 ? 0x3 : 0xF)) == 0;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    AppendBase64(bytes, text);
    return text;
}

bool DecodeCanonicalBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    // The library decodes what is canonical exactly: what it makes of it is then the only bytes
    // that encode to the text, and their count tells that it took the text whole.
    std::size_t byteCount = 0;
    return IsCanonicalBase64(text, byteCount) && AppendBase64Leniently(text, bytes) &&
           bytes.size() == byteCount;
}

bool AppendBase64Range(std::string_view text, std::size_t begin, std::size_t end,
                       std::string& bytes) {
    if (begin >= end) return true;
    // Each group of four characters stands for three bytes, the last for what is left.
    const std::size_t firstGroup = begin / 3;
    const std::size_t groupsEnd = (end + 2) / 3;
    const std::size_t at = bytes.size();
    if (!AppendBase64Leniently(text.substr(4 * firstGroup, 4 * (groupsEnd - firstGroup)), bytes))
        return false;
    if (bytes.size() - at < end - 3 * firstGroup) {
        bytes.resize(at);
        return false;
    }
    bytes.erase(at, begin - 3 * firstGroup);
    bytes.resize(at + (end - begin));
    return true;
}

}  // namespace vostrane::browsers
