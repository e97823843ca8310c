#pragma once
// Vostrane's own browser extension in a Chromium-family profile. The extension routes the
// profile's bookmarks while the browser runs, through the browser's bookmarks API: a profile
// where it is installed is left to it.
//
// The extension is told by its id, never by its name: the id follows from the key the release
// is signed with, and the native host's manifest that the release installs beside the programs
// (net.mirel.vostrane.json) names it, as the origin allowed to start the host. The browser
// records each extension installed in a profile under `extensions.settings.<id>` of the
// profile's Preferences, or of its Secure Preferences where it protects them (on Windows),
// with the reasons it is disabled for, if any. One loaded only by the browser's command line
// (--load-extension) is recorded too, and stays recorded after a start without it, when it no
// longer runs: it does not count.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vostrane/os/folder.h"

namespace vostrane::browsers::chromium {

// The native host's manifest, beside the host and the console program.
inline constexpr const char* kHostManifestName = "net.mirel.vostrane.json";

// The extension ids that a host manifest lets start the host: each `allowed_origins` entry of
// the form "chrome-extension://<id>/", with an id of 32 letters a-p; any other entry is none.
std::vector<std::string> AllowedExtensionIds(const nlohmann::json& hostManifest);

// Whether one of `ids` is installed to run at every start, and enabled, by a profile's
// Preferences and Secure Preferences (null for a file that is not there). Secure Preferences,
// which the browser reads over Preferences, decides for an id it records.
bool HasExtensionEnabled(const nlohmann::json* preferences, const nlohmann::json* securePreferences,
                         const std::vector<std::string>& ids);

// The ids allowed by the host manifest beside this program, read once; none without one.
const std::vector<std::string>& OurExtensionIds();

// Whether our extension is installed and enabled in the profile folder `profile` (held open,
// at `profilePath`). A Preferences that cannot be read tells of no extension.
bool HasOurExtension(const fs::Folder& profile, const std::string& profilePath);

}  // namespace vostrane::browsers::chromium
