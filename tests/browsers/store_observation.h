#pragma once
// What the bookmark stores' tests expect of each bookmark of a fixture the browser wrote, and
// what a store told of them.
#include <algorithm>
#include <map>
#include <string>

#include "bookmark_store.h"

namespace store_observation {

struct Expected {
    vostrane::browsers::BookmarkOutcome outcome;
    vostrane::Reason refusal;
};
// A fixture's bookmarks by name, and what a convert does to each (from how it was made).
using ExpectedByName = std::map<std::string, Expected>;

// How many of them a convert changes: the routed ones after it.
inline int CountChanged(const ExpectedByName& expected) {
    return int(std::count_if(expected.begin(), expected.end(), [](const auto& entry) {
        return entry.second.outcome == vostrane::browsers::BookmarkOutcome::Changed;
    }));
}

struct Seen {
    vostrane::browsers::Bookmark bookmark;
    vostrane::browsers::BookmarkResult result;
    bool routed = false;
};

// Each bookmark a store told of, by name, and how many times it told.
class Collector : public vostrane::browsers::StoreObserver {
public:
    void BookmarkRewritten(const vostrane::browsers::Bookmark& bookmark,
                           const vostrane::browsers::BookmarkResult& result) override {
        seen[bookmark.name] = {bookmark, result, false};
        ++count;
    }
    void BookmarkProbed(const vostrane::browsers::Bookmark& bookmark, bool routed) override {
        seen[bookmark.name] = {bookmark, {}, routed};
        ++count;
    }
    std::map<std::string, Seen> seen;
    int count = 0;
};

}  // namespace store_observation
