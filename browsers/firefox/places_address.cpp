#include "places_address.h"

#include <algorithm>
#include <cctype>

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
    const std::uint64_t scheme = HashBytes(url.substr(0, colon)) & 0xFFFF;
    return std::int64_t(scheme << 32 | hash);
}

AddressParts PartsOf(std::string_view url) {
    AddressParts parts;
    const std::size_t slashes = url.find("://");
    if (slashes == std::string_view::npos) return parts;
    parts.prefix.assign(url.substr(0, slashes + 3));
    std::string_view authority = url.substr(slashes + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    parts.hostAndPort.assign(authority);
    // Firefox reverses the host as its address parser spells it: lower case, port included.
    parts.reversedHost.assign(authority.rbegin(), authority.rend());
    std::transform(parts.reversedHost.begin(), parts.reversedHost.end(), parts.reversedHost.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    parts.reversedHost += '.';
    return parts;
}

}  // namespace vostrane::browsers::firefox
