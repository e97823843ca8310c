/*
 * Applies the shortcut files' line rule to a bare http or https address by scanning it as though
 * "URL=" stood before it. Offsets from the scan therefore count those four bytes and are shifted
 * back before they index the address. A convert is refused for some forms of host; a revert skips
 * that check.
 */
#include "address_rule.h"

#include "vostrane/network_suffix.h"

namespace vostrane::browsers {
namespace {

// An address is edited as the value of a shortcut file's address line.
constexpr std::string_view kAddressKey = "URL=";

// Folds only ASCII capitals, whatever the locale; `lowerPrefix` must already be in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerPrefix[i]) return false;
    }
    return true;
}

// `hostPart`: from behind the "//" up to where the rule puts the suffix.
Reason RefusalFor(std::string_view hostPart, bool endsAtBlank) {
    if (endsAtBlank) return Reason::BlankInHost;
    // Cutting at the last '@' keeps the colon of "user:pass@host" from being taken for a port.
    const std::size_t userEnd = hostPart.rfind('@');
    const std::string_view host =
        userEnd == std::string_view::npos ? hostPart : hostPart.substr(userEnd + 1);
    // Tested before the colon, since an IPv6 literal holds colons itself and would be reported as
    // OwnPort.
    if (!host.empty() && host.front() == '[') return Reason::Ipv6Literal;
    if (host.find(':') != std::string_view::npos) return Reason::OwnPort;
    if (host.find('\\') != std::string_view::npos) return Reason::BackslashInHost;
    return Reason::None;
}

LineFacts ScanAsAddressLine(std::string_view address) {
    LineScanner scanner(g_strNetworkSuffix);
    scanner.Feed(kAddressKey);
    scanner.Feed(address);
    return scanner.Facts();
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    return StartsWithIgnoringCase(address, "http://") ||
           StartsWithIgnoringCase(address, "https://");
}

AddressEdit AppendEditedAddress(std::string_view address, Direction direction,
                                std::string& edited) {
    AddressEdit edit;
    if (!IsWebAddress(address)) return edit;

    const LineFacts facts = ScanAsAddressLine(address);
    const std::uint64_t editAt = EditPoint(facts, direction);
    if (editAt == kNowhere) return edit;

    const std::uint64_t lineLength = facts.length;
    if (direction == Direction::Convert) {
        const std::size_t hostStart = std::size_t(facts.slashesAt) + 2 - kAddressKey.size();
        const std::size_t hostEnd = std::size_t(editAt) - kAddressKey.size();
        // The length test comes first because an edit point at the line's end has no byte behind
        // it. Without the cast, bytes from 0x80 up would count as blanks where char is signed.
        const bool endsAtBlank =
            editAt < lineLength && static_cast<unsigned char>(address[hostEnd]) < 0x21;
        edit.refusal = RefusalFor(address.substr(hostStart, hostEnd - hostStart), endsAtBlank);
        if (edit.refusal != Reason::None) return edit;
    }
    // Reached only once every check has passed, so `edited` is left untouched whenever `changes`
    // stays false.
    AppendEdited(address, kAddressKey.size(), true, editAt, direction, g_strNetworkSuffix, edited);
    edit.changes = true;
    return edit;
}

AddressEdit EditAddress(std::string_view address, Direction direction) {
    std::string edited;
    AddressEdit edit = AppendEditedAddress(address, direction, edited);
    edit.edited = edit.changes ? std::move(edited) : std::string(address);
    return edit;
}

bool IsRouted(std::string_view address) {
    return IsWebAddress(address) && CarriesSuffix(ScanAsAddressLine(address));
}

}  // namespace vostrane::browsers
