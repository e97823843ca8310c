#include "hashes.h"

#include <new>

// bcrypt.h and wincrypt.h need what windows.h declares.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include "hashes_side.h"

namespace vostrane::browsers {
namespace {

// The algorithm's provider, opened once for the process: opening one costs far more than a hash,
// and a provider serves every thread.
BCRYPT_ALG_HANDLE Provider(HashKind kind) {
    auto open = [](const wchar_t* algorithm) {
        BCRYPT_ALG_HANDLE provider = nullptr;
        return BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0))
                   ? provider
                   : nullptr;
    };
    static const BCRYPT_ALG_HANDLE md5 = open(BCRYPT_MD5_ALGORITHM);
    static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
    return kind == HashKind::Md5 ? md5 : sha256;
}

struct HashState {
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD digestSize = 0;
};

HashState* State(void* state) { return static_cast<HashState*>(state); }

void Destroy(void*& state) {
    if (!state) return;
    ::BCryptDestroyHash(State(state)->hash);
    delete State(state);
    state = nullptr;
}

}  // namespace

Hash::Hash(HashKind kind) {
    const BCRYPT_ALG_HANDLE provider = Provider(kind);
    if (!provider) return;
    auto state = new HashState;
    ULONG got = 0;
    if (BCRYPT_SUCCESS(::BCryptGetProperty(provider, BCRYPT_HASH_LENGTH,
                                           reinterpret_cast<PUCHAR>(&state->digestSize),
                                           sizeof state->digestSize, &got, 0)) &&
        BCRYPT_SUCCESS(::BCryptCreateHash(provider, &state->hash, nullptr, 0, nullptr, 0, 0)))
        m_state = state;
    else
        delete state;
}

Hash::~Hash() { Destroy(m_state); }

void Hash::Update(std::string_view bytes) {
    // CNG takes a ULONG: a file past 4 GiB arrives in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; m_state && at < bytes.size(); at += kPiece) {
        const std::string_view piece = bytes.substr(at, kPiece);
        if (!BCRYPT_SUCCESS(::BCryptHashData(
                State(m_state)->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
                ULONG(piece.size()), 0)))
            Destroy(m_state);
    }
}

std::string Hash::FinishHex() {
    std::string hex;
    if (!m_state) return hex;
    unsigned char digest[64];
    const DWORD size = State(m_state)->digestSize;
    if (size <= sizeof digest &&
        BCRYPT_SUCCESS(::BCryptFinishHash(State(m_state)->hash, digest, size, 0))) {
        static const char kDigits[] = "0123456789abcdef";
        for (DWORD i = 0; i < size; ++i) {
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 0xF];
        }
    }
    Destroy(m_state);
    return hex;
}

void AppendBase64(std::string_view bytes, std::string& text) {
    if (bytes.empty()) return;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    // Given its arguments right, the system's encoder fails only for want of memory. Asked for its
    // size, it counts the NUL it ends the text in.
    DWORD size = 0;
    if (!::CryptBinaryToStringA(data, DWORD(bytes.size()), flags, nullptr, &size))
        throw std::bad_alloc();
    const std::size_t written = text.size();
    text.resize(written + size);
    if (!::CryptBinaryToStringA(data, DWORD(bytes.size()), flags, text.data() + written, &size))
        throw std::bad_alloc();
    text.resize(written + size);
}

bool AppendBase64Leniently(std::string_view text, std::string& bytes) {
    // Given no length, the system's decoder would read up to a NUL.
    if (text.empty()) return true;
    const std::size_t at = bytes.size();
    bytes.resize(at + text.size() / 4 * 3 + 3);
    DWORD size = DWORD(bytes.size() - at);
    if (!::CryptStringToBinaryA(text.data(), DWORD(text.size()), CRYPT_STRING_BASE64,
                                reinterpret_cast<BYTE*>(bytes.data() + at), &size, nullptr,
                                nullptr)) {
        bytes.resize(at);
        return false;
    }
    bytes.resize(at + size);
    return true;
}

}  // namespace vostrane::browsers
