/*
 * Turns the embedded JSON list into one FixtureSet per browser, parsed at the first request and
 * kept for later calls. Counts are worked out from the bookmarks at each call, so they follow the
 * list.
 */
#include "fixture_bookmarks.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace fixture_bookmarks {
namespace {

FixtureSet Read(const char* browser) {
    const nlohmann::json set = nlohmann::json::parse(bookmarks).at(browser);
    FixtureSet fixture;
    fixture.suffix = set.at("suffix");
    for (const nlohmann::json& entry : set.at("bookmarks")) {
        Bookmark bookmark;
        // The entry's "folder" is a key into the set's "folders", whose value is the full path.
        bookmark.folders = set.at("folders").at(entry.at("folder").get<std::string>());
        bookmark.title = entry.at("title");
        bookmark.host = entry.at("host");
        bookmark.rest = entry.at("rest");
        bookmark.routed = entry.at("routed");
        // Only "refused" and "tags" may be absent; any other missing key makes at() throw.
        bookmark.refused = entry.value("refused", "");
        bookmark.tags = entry.value("tags", std::vector<std::string>{});
        fixture.bookmarks.push_back(bookmark);
    }
    return fixture;
}

}  // namespace

int FixtureSet::Routed() const {
    return int(std::count_if(bookmarks.begin(), bookmarks.end(),
                             [](const Bookmark& bookmark) { return bookmark.routed; }));
}

int FixtureSet::Refused() const {
    return int(std::count_if(bookmarks.begin(), bookmarks.end(),
                             [](const Bookmark& bookmark) { return !bookmark.refused.empty(); }));
}

int FixtureSet::WebAddresses() const {
    return int(std::count_if(bookmarks.begin(), bookmarks.end(), [](const Bookmark& bookmark) {
        // Searching back from position 0 can match only there, so this is a case-sensitive prefix
        // test.
        return bookmark.host.rfind("http://", 0) == 0 || bookmark.host.rfind("https://", 0) == 0;
    }));
}

const Bookmark& FixtureSet::Titled(const std::string& title) const {
    const auto found =
        std::find_if(bookmarks.begin(), bookmarks.end(),
                     [&](const Bookmark& bookmark) { return bookmark.title == title; });
    // With duplicate titles the first in list order wins; the reference returned points into this
    // set's vector.
    if (found == bookmarks.end()) throw std::out_of_range("no fixture bookmark titled " + title);
    return *found;
}

const FixtureSet& Chromium() {
    // If Read throws, the static stays uninitialised and the next call parses again.
    static const FixtureSet set = Read("chromium");
    return set;
}

const FixtureSet& Firefox() {
    static const FixtureSet set = Read("firefox");
    return set;
}

}  // namespace fixture_bookmarks
