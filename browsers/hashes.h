#pragma once
// MD5, SHA-256 and base64, as the Chromium family's bookmarks files need them, by a well-kept
// library: on Windows the system's own (CNG in bcrypt.dll, base64 in crypt32.dll), so that the
// programs need no DLL beyond the system's; elsewhere OpenSSL's libcrypto. One side for each.
#include <cstddef>
#include <string>
#include <string_view>

namespace vostrane::browsers {

enum class HashKind { Md5, Sha256 };

// A message hashed as its bytes arrive.
class Hash {
public:
    explicit Hash(HashKind kind);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void Update(std::string_view bytes);
    // Ends the message and gives its digest in lower-case hexadecimal, as the browsers store it;
    // empty when the library could not hash (MD5 switched off in a FIPS mode, say), which matches
    // no stored checksum. The object is spent afterwards.
    std::string FinishHex();

private:
    void* m_state = nullptr;  // the library's, null when it could not begin
};

// `bytes` in base64 with padding and nothing else (no line breaks).
std::string EncodeBase64(std::string_view bytes);
// The same appended to `text`, for a caller that encodes many small pieces into one buffer.
void AppendBase64(std::string_view bytes, std::string& text);

// The bytes of `text` when it is exactly what EncodeBase64 makes of them (whole groups of the
// alphabet, the padding it needs and no bits left over: nothing a decoder would pass over or
// guess at); false otherwise.
bool DecodeCanonicalBase64(std::string_view text, std::string& bytes);
// Whether `text` is that, without decoding it; `byteCount` is then the number of bytes it stands
// for, which AppendBase64Range decodes a part at a time.
bool IsCanonicalBase64(std::string_view text, std::size_t& byteCount);
// The bytes [begin, end) of those a canonical `text` stands for (`end` at most their count),
// appended to `bytes`: only the groups of the text that hold them are decoded. False only where
// the library could not decode.
bool AppendBase64Range(std::string_view text, std::size_t begin, std::size_t end,
                       std::string& bytes);

}  // namespace vostrane::browsers
