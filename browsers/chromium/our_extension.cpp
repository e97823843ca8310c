#include "our_extension.h"

#include <algorithm>

#include "host_manifest.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers::chromium {
namespace {

using json = nlohmann::json;

// The browser's record of extension `id`, when the file records it.
const json* SettingsOf(const json* preferences, const std::string& id) {
    const json* settings = Member(Member(preferences, "extensions"), "settings");
    const json* entry = Member(settings, id.c_str());
    return entry && entry->is_object() ? entry : nullptr;
}

// Where the browser records an extension as loaded by its command line (--load-extension): the
// record stays after a start without it, when the extension no longer runs.
constexpr int kCommandLineLocation = 8;

// An extension runs at every start while nothing disables it: the browser lists why it is
// disabled, and keeps the list empty (or, in older versions, a zero mask) for an enabled one.
bool IsEnabled(const json& entry) {
    const json* location = Member(&entry, "location");
    if (location && location->is_number_integer() && location->get<int>() == kCommandLineLocation)
        return false;
    const json* reasons = Member(&entry, "disable_reasons");
    if (!reasons) return true;
    if (reasons->is_array()) return reasons->empty();
    return reasons->is_number_unsigned() && reasons->get<unsigned long long>() == 0;
}

// The profile's file `name`, read into `object`; null when it cannot be read as a JSON object.
const json* ReadProfileFile(const fs::Folder& profile, const std::string& profilePath,
                            const char* name, json& object) {
    return ReadJsonObject(profile, fs::Join(profilePath, name), object) == FileRead::Read ? &object
                                                                                          : nullptr;
}

}  // namespace

bool HasExtensionEnabled(const json* preferences, const json* securePreferences,
                         const std::vector<std::string>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        const json* entry = SettingsOf(securePreferences, id);
        if (!entry) entry = SettingsOf(preferences, id);
        return entry && IsEnabled(*entry);
    });
}

const std::vector<std::string>& OurExtensionIds() {
    static const std::vector<std::string> ids =
        IdsAllowedBesideProgram(HostFamily::Chromium).value_or(std::vector<std::string>{});
    return ids;
}

bool HasOurExtension(const fs::Folder& profile, const std::string& profilePath) {
    const std::vector<std::string>& ids = OurExtensionIds();
    if (ids.empty()) return false;
    json preferences;
    json securePreferences;
    return HasExtensionEnabled(
        ReadProfileFile(profile, profilePath, "Preferences", preferences),
        ReadProfileFile(profile, profilePath, "Secure Preferences", securePreferences), ids);
}

}  // namespace vostrane::browsers::chromium
