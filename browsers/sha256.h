#pragma once
// SHA-256 (FIPS 180-4). Boost 1.74, the one hashing library both the native and the MinGW builds
// get from Debian, has MD5 and SHA-1 but no SHA-2.
#include <array>
#include <cstdint>
#include <string_view>

namespace vostrane::browsers {

class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    Sha256();
    void Update(std::string_view bytes);
    // Ends the message; the object is spent afterwards.
    Digest Finish();

private:
    void Compress(const unsigned char* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<unsigned char, 64> m_block{};
    std::size_t m_blockUsed = 0;
    std::uint64_t m_length = 0;  // bytes hashed so far
};

}  // namespace vostrane::browsers
