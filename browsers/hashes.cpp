#include "hashes.h"

#include "hashes_side.h"

namespace vostrane::browsers {

bool DecodeCanonicalBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() % 4 != 0 || !DecodeBase64Leniently(text, bytes) ||
        (bytes.size() + 2) / 3 * 4 != text.size())
        return false;
    // What the decoder made is the message only if it encodes back to the text: compared a piece
    // at a time, so that no second copy of a large text is held.
    constexpr std::size_t kGroups = 4096;
    for (std::size_t group = 0; group * 3 < bytes.size(); group += kGroups) {
        const std::string encoded =
            EncodeBase64(std::string_view(bytes).substr(group * 3, kGroups * 3));
        if (text.compare(group * 4, encoded.size(), encoded) != 0) return false;
    }
    return true;
}

}  // namespace vostrane::browsers
