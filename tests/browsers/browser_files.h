#pragma once
// Bookmarks files as Chromium 156 wrote them (tests/browsers/data): a profile's bookmarks, and
// the same after the browser itself changed each address that a convert routes; the bookmarks
// and the suffix they were routed with are fixture_bookmarks::Chromium()'s.
#include <string>

namespace browser_files {

extern const std::string chromium_bookmarks;
extern const std::string chromium_bookmarks_routed;
// Written with the browser's switch for a SHA-256 checksum beside the MD5 one.
extern const std::string chromium_bookmarks_sha256;
extern const std::string chromium_bookmarks_sha256_routed;
// Written while the browser synced (through its local sync backend), each edit committed: the
// file keeps the bookmarks' sync state in `sync_metadata`.
extern const std::string chromium_bookmarks_synced;
extern const std::string chromium_bookmarks_synced_routed;

// A profile's Preferences with an extension (make_chromium_extension_fixtures.py): loaded
// unpacked, loaded and then disabled, and force-installed by policy from a CRX; its id, with a
// line end, in chromium_extension_id.
extern const std::string chromium_preferences_extension_loaded;
extern const std::string chromium_preferences_extension_disabled;
extern const std::string chromium_preferences_extension_forced;
extern const std::string chromium_extension_id;

// A profile's Preferences (written by hand) when it is signed in to an account.
constexpr char kSignedInPreferences[] =
    R"({"account_info": [{"account_id": "1234", "email": "taro@example.com", "gaia": "1234"}],
        "google": {"services": {"account_id": "1234"}}, "profile": {"name": "Taro"}})";

}  // namespace browser_files
