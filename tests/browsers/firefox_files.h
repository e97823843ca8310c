#pragma once
// places.sqlite as Firefox ESR 153 wrote it (tests/browsers/data, as SQL): a profile's bookmarks,
// tags, keyword and history, and the same after Firefox itself changed each address that a
// convert routes; the bookmarks and the suffix they were routed with are
// fixture_bookmarks::Firefox()'s.
#include <string>

namespace firefox_files {

extern const std::string firefox_places;
extern const std::string firefox_places_routed;

}  // namespace firefox_files
