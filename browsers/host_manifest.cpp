#include "host_manifest.h"

#include <algorithm>
#include <string_view>

#include "browser_system.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers {
namespace {

using json = nlohmann::json;

bool IsExtensionId(std::string_view id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

bool IsIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Firefox's two forms of an add-on id: "name@domain" (the name may be empty) or a GUID
// "{8-4-4-4-12 hex digits}"; at most 80 characters.
bool IsAddonId(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    if (id.front() == '{') {
        if (id.size() != 38 || id.back() != '}') return false;
        for (std::size_t i = 1; i < 37; ++i) {
            const char c = id[i];
            const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
            const bool hex =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (dash ? c != '-' : !hex) return false;
        }
        return true;
    }
    const std::size_t at = id.find('@');
    if (at == std::string_view::npos || at + 1 == id.size()) return false;
    const auto valid = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), IsIdCharacter);
    };
    return valid(id.substr(0, at)) && valid(id.substr(at + 1));
}

// The string entries of the manifest's array `key`, as `idOf` makes an id of each; an entry it
// makes none of is skipped.
template <typename IdOf>
std::vector<std::string> IdsListed(const json& manifest, const char* key, IdOf idOf) {
    std::vector<std::string> ids;
    const json* entries = Member(&manifest, key);
    if (!entries || !entries->is_array()) return ids;
    for (const json& entry : *entries) {
        if (!entry.is_string()) continue;
        std::string_view id;
        if (idOf(std::string_view(entry.get_ref<const std::string&>()), id)) ids.emplace_back(id);
    }
    return ids;
}

}  // namespace

std::string_view ExtensionIdOfOrigin(std::string_view origin) {
    constexpr std::string_view kScheme = "chrome-extension://";
    if (origin.substr(0, kScheme.size()) != kScheme || origin.size() <= kScheme.size() ||
        origin.back() != '/')
        return {};
    const std::string_view id = origin.substr(kScheme.size(), origin.size() - kScheme.size() - 1);
    return IsExtensionId(id) ? id : std::string_view();
}

std::vector<std::string> AllowedExtensionIds(const json& chromiumManifest) {
    return IdsListed(chromiumManifest, "allowed_origins",
                     [](std::string_view text, std::string_view& id) {
                         id = ExtensionIdOfOrigin(text);
                         return !id.empty();
                     });
}

std::vector<std::string> AllowedAddonIds(const json& firefoxManifest) {
    return IdsListed(firefoxManifest, "allowed_extensions",
                     [](std::string_view text, std::string_view& id) {
                         id = text;
                         return IsAddonId(id);
                     });
}

const char* ManifestName(HostFamily family) {
    return family == HostFamily::Firefox ? kFirefoxHostManifestName : kChromiumHostManifestName;
}

std::optional<std::vector<std::string>> IdsAllowedBesideProgram(HostFamily family) {
    const std::string program = system::ProgramPath();
    if (program.empty()) return std::nullopt;
    const std::string path = fs::Join(fs::Parent(program), ManifestName(family));
    fs::Folder folder;
    json manifest;
    if (folder.OpenParentOf(path) != fs::OpenStatus::Opened ||
        ReadJsonObject(folder, path, manifest) != FileRead::Read)
        return std::nullopt;
    const bool firefox = family == HostFamily::Firefox;
    const json* listed = Member(&manifest, firefox ? "allowed_extensions" : "allowed_origins");
    if (!listed || !listed->is_array()) return std::nullopt;
    return firefox ? AllowedAddonIds(manifest) : AllowedExtensionIds(manifest);
}

}  // namespace vostrane::browsers
