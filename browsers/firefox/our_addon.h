#pragma once
// Vostrane's own browser extension in a Firefox profile, as in a Chromium-family one
// (chromium/our_extension.h): a profile where it is installed is left to it.
//
// The add-on is told by its id, fixed in its manifest and named by Firefox's host manifest
// beside the programs (host_manifest.h). Firefox records each add-on installed in a profile in
// the profile's `extensions.json`, `addons[]`, with `active` true while it runs at every start
// (false once the user or Firefox disables it). One installed only for a run (a temporary
// install) is not recorded there.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vostrane/os/folder.h"

namespace vostrane::browsers::firefox {

// Whether one of `ids` is active by a profile's extensions.json (null for a file that is not
// there).
bool HasAddonActive(const nlohmann::json* extensions, const std::vector<std::string>& ids);

// The add-on ids allowed by Firefox's host manifest beside this program, read once; none
// without one.
const std::vector<std::string>& OurAddonIds();

// Whether our add-on is installed and active in the profile folder `profile` (held open, at
// `profilePath`). An extensions.json that cannot be read tells of no add-on.
bool HasOurAddon(const fs::Folder& profile, const std::string& profilePath);

}  // namespace vostrane::browsers::firefox
