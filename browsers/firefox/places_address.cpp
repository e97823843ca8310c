/*
 * Derives from an address, by scanning its text alone, the hash and host spellings to be stored
 * beside it. OriginOf cuts out views that AppendReversedHost turns round and PartsOf copies into
 * strings of its own, while UrlHash works apart from them.
 */
#include "places_address.h"

namespace vostrane::browsers::firefox {
namespace {

constexpr std::uint32_t kGoldenRatio = 0x9E3779B9u;
constexpr std::size_t kHashedBytes = 1500;
constexpr std::size_t kSchemeWithin = 50;

std::uint32_t HashBytes(std::string_view bytes) {
    std::uint32_t hash = 0;
    for (const char c : bytes) {
        const std::uint32_t rotated = hash << 5 | hash >> 27;
        hash = kGoldenRatio * (rotated ^ static_cast<unsigned char>(c));
    }
    return hash;
}

}  // namespace

std::int64_t UrlHash(std::string_view url) {
    const std::uint64_t hash = HashBytes(url.substr(0, kHashedBytes));
    const std::size_t colon = url.substr(0, kSchemeWithin).find(':');
    if (colon == std::string_view::npos) return std::int64_t(hash);
    // The full hash fills the low 32 bits and the scheme's 16 sit above it, so the result stays
    // below 2^48 and is never negative.
    const std::uint64_t scheme = HashBytes(url.substr(0, colon)) & 0xFFFF;
    return std::int64_t(scheme << 32 | hash);
}

AddressOrigin OriginOf(std::string_view url) {
    const std::size_t slashes = url.find("://");
    if (slashes == std::string_view::npos) return {};
    std::string_view authority = url.substr(slashes + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return {url.substr(0, slashes + 3), authority};
}

void AppendReversedHost(const AddressOrigin& origin, std::string& to) {
    if (origin.prefix.empty()) return;
    // Firefox reverses the host as its address parser spells it: lower case (hosts reach it in
    // ASCII), port included.
    const std::string_view host = origin.hostAndPort;
    for (auto c = host.rbegin(); c != host.rend(); ++c)
        to += *c >= 'A' && *c <= 'Z' ? char(*c - 'A' + 'a') : *c;
    to += '.';
}

AddressParts PartsOf(std::string_view url) {
    const AddressOrigin origin = OriginOf(url);
    AddressParts parts{std::string(origin.prefix), std::string(origin.hostAndPort), {}};
    AppendReversedHost(origin, parts.reversedHost);
    return parts;
}

}  // namespace vostrane::browsers::firefox
