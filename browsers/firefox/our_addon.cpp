/*
 * Looks for an active entry in a profile's extensions.json whose id the host manifest allows; an
 * absent or mistyped value counts as no match.
 */
#include "our_addon.h"

#include <algorithm>

#include "host_manifest.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers::firefox {

using json = nlohmann::json;

bool HasAddonActive(const json* extensions, const std::vector<std::string>& ids) {
    const json* addons = Member(extensions, "addons");
    if (!addons || !addons->is_array()) return false;
    return std::any_of(addons->begin(), addons->end(), [&](const json& addon) {
        const json* id = Member(&addon, "id");
        const json* active = Member(&addon, "active");
        // The type checks must come first, as get and get_ref throw on another type: an entry
        // whose "active" is 1 is passed over.
        return id && id->is_string() && active && active->is_boolean() && active->get<bool>() &&
               std::find(ids.begin(), ids.end(), id->get_ref<const std::string&>()) != ids.end();
    });
}

const std::vector<std::string>& OurAddonIds() {
    // Kept until the process ends, so a later change to the manifest goes unseen.
    static const std::vector<std::string> ids =
        IdsAllowedBesideProgram(HostFamily::Firefox).value_or(std::vector<std::string>{});
    return ids;
}

bool HasOurAddon(const fs::Folder& profile, const std::string& profilePath) {
    const std::vector<std::string>& ids = OurAddonIds();
    // Without ids nothing can match, so the profile's file is not read.
    if (ids.empty()) return false;
    json extensions;
    return ReadJsonObject(profile, fs::Join(profilePath, "extensions.json"), extensions) ==
               FileRead::Read &&
           HasAddonActive(&extensions, ids);
}

}  // namespace vostrane::browsers::firefox
