#include "addon_tags.h"

#include <nlohmann/json.hpp>

#include "browser_system.h"
#include "firefox_profiles.h"
#include "firefox_store.h"
#include "places.h"
#include "vostrane/os/folder.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers::firefox {
namespace {

// How Firefox writes the preference, one to a line.
constexpr std::string_view kUuidsPref = "user_pref(\"extensions.webextensions.uuids\",";

// The string literal at the start of `text`, past blanks, its escapes undone as Firefox writes
// them (a backslash before '"', '\\', 'n' or 'r'); none when it is no such literal.
std::optional<std::string> StringAtStart(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos || text[start] != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i == text.size()) break;
        switch (text[i]) {
        case '"':
        case '\\': value += text[i]; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string AddonUuid(std::string_view prefs, const std::string& id) {
    std::optional<std::string> uuids;
    for (std::size_t line = 0; line < prefs.size();) {
        std::size_t end = prefs.find('\n', line);
        if (end == std::string_view::npos) end = prefs.size();
        const std::string_view text = prefs.substr(line, end - line);
        if (text.substr(0, kUuidsPref.size()) == kUuidsPref)
            uuids = StringAtStart(text.substr(kUuidsPref.size()));
        line = end + 1;
    }
    nlohmann::json map;
    if (!uuids || ParseJsonObject(*uuids, map) != FileRead::Read) return {};
    const nlohmann::json* uuid = Member(&map, id.c_str());
    return uuid && uuid->is_string() ? uuid->get<std::string>() : std::string();
}

std::optional<std::unordered_set<std::string>> TaggedAddressesOfAddon(const std::string& id,
                                                                      const std::string& uuid) {
    if (uuid.empty()) return std::nullopt;
    for (const std::string& data : system::FirefoxDataPlaces()) {
        Stores stores;
        if (!FindDataFolderStores(data, false, stores)) continue;
        for (const auto& store : stores) {
            fs::Folder profile;
            std::string prefs;
            if (profile.OpenNamed(store->Profile(), false) != fs::OpenStatus::Opened ||
                ReadWholeFile(profile, fs::Join(store->Profile(), "prefs.js"), kSmallFileLimit,
                              prefs) != FileRead::Read ||
                AddonUuid(prefs, id) != uuid)
                continue;
            system::PrivateFolder copy;
            Places places;
            std::unordered_set<std::string> tagged;
            if (!OpenCopy(store->Path(), copy, places) || !places.ReadTaggedAddresses(tagged))
                return std::nullopt;
            return tagged;
        }
    }
    return std::nullopt;
}

}  // namespace vostrane::browsers::firefox
