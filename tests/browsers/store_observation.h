#pragma once
// What the bookmark stores' tests expect of each bookmark of a fixture the browser wrote, and
// what a store told of them.
#include <map>
#include <string>

#include "bookmark_store.h"
#include "fixture_bookmarks.h"

namespace store_observation {

struct Expected {
    vostrane::browsers::BookmarkOutcome outcome;
    vostrane::Reason refusal;
};
// A fixture's bookmarks by name, and what a convert does to each (from how it was made).
using ExpectedByName = std::map<std::string, Expected>;

// What a convert does to each bookmark of `fixture`: one routed in the routed fixture changes,
// one the browser would drop routed fails with that reason, and any other is left alone.
inline ExpectedByName ConvertedOf(const fixture_bookmarks::FixtureSet& fixture) {
    using vostrane::Reason;
    using vostrane::browsers::BookmarkOutcome;
    const std::map<std::string, Reason> refusals = {
        {"", Reason::None},
        {"own_port", Reason::OwnPort},
        {"ipv6_literal", Reason::Ipv6Literal},
    };
    ExpectedByName expected;
    for (const fixture_bookmarks::Bookmark& bookmark : fixture.bookmarks) {
        const BookmarkOutcome outcome = bookmark.routed            ? BookmarkOutcome::Changed
                                        : bookmark.refused.empty() ? BookmarkOutcome::Unchanged
                                                                   : BookmarkOutcome::Failed;
        expected[bookmark.title] = {outcome, refusals.at(bookmark.refused)};
    }
    return expected;
}

// A bookmark's result as told, kept beyond the telling.
struct KeptResult {
    KeptResult() = default;
    explicit KeptResult(const vostrane::browsers::BookmarkResult& told)
        : outcome(told.outcome),
          address(told.address),
          addressRefusal(told.addressRefusal),
          storeRefusal(told.storeRefusal) {}
    vostrane::browsers::BookmarkOutcome outcome = vostrane::browsers::BookmarkOutcome::Unchanged;
    std::string address;
    vostrane::Reason addressRefusal = vostrane::Reason::None;
    vostrane::Reason storeRefusal = vostrane::Reason::None;
};

struct Seen {
    vostrane::browsers::Bookmark bookmark;
    KeptResult result;
    bool routed = false;
};

// Each bookmark a store told of, by name, and how many times it told.
class Collector : public vostrane::browsers::StoreObserver {
public:
    void BookmarkRewritten(const vostrane::browsers::StoredBookmark& stored,
                           const vostrane::browsers::BookmarkResult& result) override {
        const vostrane::browsers::Bookmark bookmark = stored.Describe();
        seen[bookmark.name] = {bookmark, KeptResult(result), false};
        ++count;
    }
    void BookmarkProbed(const vostrane::browsers::StoredBookmark& stored, bool routed) override {
        const vostrane::browsers::Bookmark bookmark = stored.Describe();
        seen[bookmark.name] = {bookmark, {}, routed};
        ++count;
    }
    std::map<std::string, Seen> seen;
    int count = 0;
};

}  // namespace store_observation
