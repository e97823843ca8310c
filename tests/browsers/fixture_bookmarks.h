#pragma once
// The bookmarks each browser's fixtures were made with (tests/browsers/data/bookmarks.json, which
// data/make_*_fixtures.py make them from): the tests take names, addresses and counts from here,
// never from the program.
#include <string>
#include <vector>

namespace fixture_bookmarks {

// The list's text, compiled in as the browsers' files are, for the Windows build under Wine.
extern const std::string bookmarks;

struct Bookmark {
    std::vector<std::string> folders;  // from the root down, as the program names them
    std::string title;
    // The address is the host part and the rest; routed, the suffix goes between them.
    std::string host;
    std::string rest;
    bool routed = false;  // the routed fixture holds it routed: a convert changes it
    // Why the browser would drop it routed ("own_port", "ipv6_literal"), so that the routed
    // fixture holds it as it was and a convert fails it; empty for every other bookmark.
    std::string refused;
    std::vector<std::string> tags;  // of its address, in Firefox

    std::string Address(const std::string& suffix = "") const { return host + suffix + rest; }
};

struct FixtureSet {
    std::string suffix;  // the routed fixtures were made with
    std::vector<Bookmark> bookmarks;

    int Count() const { return int(bookmarks.size()); }
    int Routed() const;
    int Refused() const;
    // Neither changed nor failed by a convert: no web addresses.
    int Unchanged() const { return Count() - Routed() - Refused(); }
    // The http and https ones, which a status counts as routed or not.
    int WebAddresses() const;
    const Bookmark& Titled(const std::string& title) const;
};

// Read at the first call: a static initialiser elsewhere could run before the list's text is made.
const FixtureSet& Chromium();
const FixtureSet& Firefox();

}  // namespace fixture_bookmarks
