// One bookmark's address, by a table: the routed and reverted forms come from where the table
// puts the suffix, and the refusals from what Chromium was measured to reject.
#include "address_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "generated_tree.h"

namespace {

using fixtures::kNetworkSuffix;
using vostrane::Direction;
using vostrane::Reason;
using vostrane::browsers::EditAddress;
using vostrane::browsers::IsRouted;

// An address in two parts: the suffix goes between them.
struct Routable {
    std::string hostPart;
    std::string rest;
};

TEST(AddressRule, RoutesBehindTheHostAndRevertsExactly) {
    const Routable cases[] = {
        {"http://example.com", "/a"},
        {"https://search.example", "/?q=%E6%97%A5%E6%9C%AC"},
        {"http://xn--wgv71a.example", "/%E8%A1%A8"},
        {"http://user:pass@auth.example", "/"},  // the user's colon is no port
        {"http://host", "?q=http://other/"},
        {"http://host", "#top/x"},
        {"http://host", ""},
        {"HTTPS://Upper.Example", "/"},
        {"http://1.2.3.4", "/"},
        // A near miss of the suffix is not the suffix.
        {"http://host", "/.mirel.net:809"},
    };
    for (const Routable& c : cases) {
        const std::string original = c.hostPart + c.rest;
        const std::string routed = c.hostPart + kNetworkSuffix + c.rest;
        SCOPED_TRACE(original);
        const auto converted = EditAddress(original, Direction::Convert);
        EXPECT_TRUE(converted.changes);
        EXPECT_EQ(converted.edited, routed);
        EXPECT_EQ(converted.refusal, Reason::None);
        EXPECT_FALSE(EditAddress(routed, Direction::Convert).changes);
        const auto reverted = EditAddress(routed, Direction::Revert);
        EXPECT_TRUE(reverted.changes);
        EXPECT_EQ(reverted.edited, original);
        EXPECT_FALSE(EditAddress(original, Direction::Revert).changes);
        EXPECT_FALSE(IsRouted(original));
        EXPECT_TRUE(IsRouted(routed));
    }
}

// Other schemes are no pages fetched over the network: left as they are both ways, even when
// they hold the suffix.
TEST(AddressRule, LeavesOtherSchemesAlone) {
    for (const std::string& address :
         {std::string("javascript:alert(1)"), std::string("chrome://settings/"),
          std::string("edge://favorites/"), std::string("file:///C:/docs/a.html"),
          std::string("ftp://files.example/"), std::string("data:text/html,x"),
          "javascript:location='http://h" + kNetworkSuffix + "/'", std::string("httpx://h/"),
          std::string("http:/h/")}) {
        SCOPED_TRACE(address);
        for (const Direction direction : {Direction::Convert, Direction::Revert}) {
            const auto edit = EditAddress(address, direction);
            EXPECT_FALSE(edit.changes);
            EXPECT_EQ(edit.edited, address);
        }
        EXPECT_FALSE(IsRouted(address));
    }
}

// Measured with Chromium 156: each routed form below is an address the browser rejects, so
// the bookmark would vanish. Reverting such an address, left by another tool, is allowed: it
// gives the browser back a bookmark it could not show.
TEST(AddressRule, RefusesWhatTheBrowserWouldReject) {
    const struct {
        std::string address;
        vostrane::Reason refusal;
    } cases[] = {
        {"http://intranet:8080/a", Reason::OwnPort},    {"http://user@host:81/", Reason::OwnPort},
        {"http://192.168.0.1:8080/", Reason::OwnPort},  {"http://host:/a", Reason::OwnPort},
        {"http://[2001:db8::1]/", Reason::Ipv6Literal}, {"http://[::1]:8080/", Reason::Ipv6Literal},
        {"http://a b/", Reason::BlankInHost},           {"http://h\\x/", Reason::BackslashInHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto edit = EditAddress(c.address, Direction::Convert);
        EXPECT_FALSE(edit.changes);
        EXPECT_EQ(edit.edited, c.address);
        EXPECT_EQ(edit.refusal, c.refusal);
        EXPECT_STRNE(vostrane::DescribeReason(c.refusal), "");
    }
    const auto reverted =
        EditAddress("http://intranet:8080" + kNetworkSuffix + "/a", Direction::Revert);
    EXPECT_TRUE(reverted.changes);
    EXPECT_EQ(reverted.edited, "http://intranet:8080/a");
}

// The shortcut files' rule, unchanged: an address holding "ms-help", or the suffix anywhere,
// is not routed again; revert takes out the first suffix wherever it stands.
TEST(AddressRule, KeepsTheShortcutRulesQuirks) {
    const std::string inQuery = "http://host/?u=x" + kNetworkSuffix;
    EXPECT_FALSE(EditAddress(inQuery, Direction::Convert).changes);
    EXPECT_EQ(EditAddress(inQuery, Direction::Revert).edited, "http://host/?u=x");
    const std::string help = "http://host/ms-help/a";
    EXPECT_FALSE(EditAddress(help, Direction::Convert).changes);
}

}  // namespace
