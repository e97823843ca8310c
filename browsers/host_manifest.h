#pragma once
// The native messaging host's manifests, which the release installs beside the host and the
// console program: the Chromium family's (`allowed_origins`, "chrome-extension://<id>/") and
// Firefox's (`allowed_extensions`, add-on ids). They name the one extension allowed to start
// the host: the host serves only it, and vostrane-cli knows the extension by them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vostrane::browsers {

// The manifests' file names. Each browser family looks its own up under the host's name
// (net.mirel.vostrane): on Windows through the registry, which names the file; on Linux in its
// own folder, as `net.mirel.vostrane.json`.
inline constexpr const char* kChromiumHostManifestName = "net.mirel.vostrane.json";
inline constexpr const char* kFirefoxHostManifestName = "net.mirel.vostrane.firefox.json";

// The id of a Chromium extension's origin, "chrome-extension://<id>/" with an id of 32 letters
// a-p; empty for any other text.
std::string_view ExtensionIdOfOrigin(std::string_view origin);

// The extension ids a Chromium-family manifest lets start the host: each `allowed_origins`
// entry of the form "chrome-extension://<id>/", with an id of 32 letters a-p; any other entry
// is none.
std::vector<std::string> AllowedExtensionIds(const nlohmann::json& chromiumManifest);

// The add-on ids Firefox's manifest lets start the host: each `allowed_extensions` entry that
// is an add-on id ("name@domain", or a GUID in braces); any other entry is none.
std::vector<std::string> AllowedAddonIds(const nlohmann::json& firefoxManifest);

// The browser families, each with a manifest of its own.
enum class HostFamily { Chromium, Firefox };

// The file name of the family's manifest.
const char* ManifestName(HostFamily family);

// The ids that the family's manifest beside the running program (on Linux, beside the program a
// link to it leads to) lets start the host, as AllowedExtensionIds or AllowedAddonIds read
// them; none when the manifest is missing, a link, not a JSON object, or holds no list of them.
std::optional<std::vector<std::string>> IdsAllowedBesideProgram(HostFamily family);

}  // namespace vostrane::browsers
