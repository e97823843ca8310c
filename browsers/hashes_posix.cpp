/*
 * Hashes messages and converts base64 through OpenSSL's libcrypto. A Hash owns one digest context
 * in m_state, and null there means failed or finished: Update then does nothing and FinishHex
 * returns an empty string, so a caller learns of a failure only at the end. The base64 functions
 * keep no state: each grows the caller's string, lets OpenSSL write into it and cuts it to the
 * real length.
 */
#include "hashes.h"

#include <openssl/evp.h>

#include <limits>

#include "hashes_side.h"

namespace vostrane::browsers {
namespace {

EVP_MD_CTX* Context(void* state) { return static_cast<EVP_MD_CTX*>(state); }

}  // namespace

Hash::Hash(HashKind kind) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return;
    if (EVP_DigestInit_ex(context, kind == HashKind::Md5 ? EVP_md5() : EVP_sha256(), nullptr) != 1)
        EVP_MD_CTX_free(context);
    else
        m_state = context;
}

Hash::~Hash() { EVP_MD_CTX_free(Context(m_state)); }

void Hash::Update(std::string_view bytes) {
    if (m_state && EVP_DigestUpdate(Context(m_state), bytes.data(), bytes.size()) != 1) {
        EVP_MD_CTX_free(Context(m_state));
        m_state = nullptr;
    }
}

std::string Hash::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool finished = m_state && EVP_DigestFinal_ex(Context(m_state), digest, &size) == 1;
    EVP_MD_CTX_free(Context(m_state));
    // Cleared so that the destructor, which may free null, does not free the context a second
    // time.
    m_state = nullptr;
    if (!finished) return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(2 * size, '\0');
    for (unsigned int i = 0; i < size; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return hex;
}

void AppendBase64(std::string_view bytes, std::string& text) {
    // OpenSSL takes an int and ends what it writes in a NUL: a whole number of groups at a time.
    constexpr std::size_t kChunk = std::size_t{3} << 20;
    std::size_t written = text.size();
    // The one extra character is for the NUL: each later chunk overwrites the NUL before it, and
    // the last resize drops the final one. Four bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.resize(written + (bytes.size() + 2) / 3 * 4 + 1);
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::string_view chunk = bytes.substr(at, kChunk);
        written += std::size_t(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(text.data() + written),
            reinterpret_cast<const unsigned char*>(chunk.data()), int(chunk.size())));
    }
    text.resize(written);
}

bool AppendBase64Leniently(std::string_view text, std::string& bytes) {
    if (text.empty()) return true;
    if (text.size() % 4 != 0 || text.size() > std::size_t(std::numeric_limits<int>::max()))
        return false;
    const std::size_t at = bytes.size();
    const std::size_t groupBytes = text.size() / 4 * 3;
    bytes.resize(at + groupBytes);
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data() + at),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // A refused text gives -1, which matches no size here; `bytes` then returns to its old length,
    // so a failed call appends nothing.
    if (decoded != int(groupBytes)) {
        bytes.resize(at);
        return false;
    }
    // OpenSSL writes the padding's place as zero bytes.
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] != '=' ? 1 : 2;
    // "QQ==" was decoded to three bytes, two of them padding, so one remains.
    bytes.resize(bytes.size() - padding);
    return true;
}

}  // namespace vostrane::browsers
