#pragma once
// What Firefox keeps beside each address in places.sqlite, computed as Firefox computes it, so
// that the rows this program writes are the rows Firefox would have written.
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrane::browsers::firefox {

// `moz_places.url_hash`: Mozilla's golden-ratio string hash of the first 1,500 bytes, with the
// scheme's hash (16 bits) above it when a ':' lies within the first 50 bytes. Lookups by
// address go through it.
std::int64_t UrlHash(std::string_view url);

// An address's origin as Firefox keeps it ("http://example.com:8080/a"): views into the address.
struct AddressOrigin {
    std::string_view prefix;       // "http://"
    std::string_view hostAndPort;  // "example.com:8080" (no user or password)
};
AddressOrigin OriginOf(std::string_view url);

// Appends `moz_places.rev_host` of an address with this origin to `to`: nothing where the address
// has none.
void AppendReversedHost(const AddressOrigin& origin, std::string& to);

// The scheme and host of an address, as Firefox keeps them for the address's row and its origin.
struct AddressParts {
    std::string prefix;        // "http://": the origin's prefix
    std::string hostAndPort;   // "example.com:8080": the origin's host (no user or password)
    std::string reversedHost;  // "0808:moc.elpmaxe.": `moz_places.rev_host`
};
AddressParts PartsOf(std::string_view url);

}  // namespace vostrane::browsers::firefox
