#pragma once
// The tagged addresses of the Firefox profile our add-on runs in, for its host. Firefox binds a
// bookmark's tags to its address, and its bookmarks API changes an address without them: the
// host leaves a tagged bookmark as it is rather than let it lose its tags.
//
// Firefox starts the host with the add-on's id, not the profile. The add-on tells its own UUID
// (the host name of its moz-extension:// pages), which Firefox makes for each profile anew and
// records in that profile's `prefs.js`, in `extensions.webextensions.uuids` (a JSON object of add-on
// ids and their UUIDs). The UUID only selects among the profiles the current user's profiles.ini
// lists; it never names a file.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vostrane::browsers::firefox {

// The UUID that a profile's prefs.js (its text) records for the add-on `id`; empty when none.
std::string AddonUuid(std::string_view prefs, const std::string& id);

// Every tagged address in the current user's Firefox profile where the add-on `id` runs as
// `uuid`, read from a copy of its bookmarks (a running Firefox keeps the database to itself);
// none when no listed profile records that UUID, or its bookmarks cannot be read.
std::optional<std::unordered_set<std::string>> TaggedAddressesOfAddon(const std::string& id,
                                                                      const std::string& uuid);

}  // namespace vostrane::browsers::firefox
