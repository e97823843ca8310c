#include "profiles.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "bookmarks_file.h"
#include "chromium_store.h"
#include "profile_files.h"
#include "vostrane/os/folder.h"
#include "vostrane/os/folder_listing.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers::chromium {
namespace {

using json = nlohmann::json;
using fs::Join;

bool HoldsBookmarksFile(const fs::Folder& folder, const std::string& path) {
    fs::InputFile file;
    if (file.Open(folder, path) != fs::OpenStatus::Opened) return false;
    // A bookmarks file is a JSON object: any other file given by mistake (a disk image, say)
    // is told apart by its first bytes, not read whole.
    char start[64];
    std::size_t got = 0;
    if (!file.Read(start, sizeof start, got)) return false;
    std::string_view head(start, got);
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || head[first] != '{') return false;
    // One too large to read is taken for what it starts as, and refused for its size when read.
    std::string bytes;
    if (!file.Rewind()) return false;
    switch (ReadToEnd(file, kBookmarksFileLimit, bytes)) {
    case FileRead::Read: return BookmarksFile(std::move(bytes)).IsBookmarks();
    case FileRead::TooLarge: return true;
    default: return false;
    }
}

// The stores of the profile folder `profile`, as opened: each bookmarks file there, and one the
// browser keeps only encrypted, so that it is reported.
void AddStores(const fs::Folder& profile, const std::string& userData, Stores& stores) {
    const std::string& path = profile.Path();
    for (const char* name : kBookmarksFileNames) {
        const std::string file = Join(path, name);
        if (fs::EntryExists(file) || fs::EntryExists(EncryptedCopyOf(path, file)))
            stores.push_back(std::make_unique<ChromiumStore>(file, path, userData, profile.Id()));
    }
}

// "Profile 12" is the twelfth; other names have none.
long ProfileNumber(const std::string& name) {
    constexpr std::string_view kPrefix = "Profile ";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0 || name.size() == kPrefix.size()) return 0;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + kPrefix.size(), &end, 10);
    return *end == '\0' && number > 0 ? number : 0;
}

// The profiles' folder names of a User Data folder: those the browser lists that name a folder
// of their own in it (never a path that leads elsewhere), and the ones its own names reveal.
std::vector<std::string> ProfileNames(const std::string& path, const json& localState) {
    std::vector<std::string> names;
    const json* cache = Member(Member(&localState, "profile"), "info_cache");
    if (cache && cache->is_object())
        for (const auto& [name, info] : cache->items())
            if (!name.empty() && name != "." && name != ".." &&
                name.find_first_of("/\\:") == std::string::npos)
                names.push_back(name);
    fs::Folder folder;
    if (folder.Open(path) == fs::OpenStatus::Opened) {
        fs::FolderListing listing(folder);
        while (listing.Next()) {
            const std::string& name = listing.Name();
            if (listing.Entry().isDirectory && (name == "Default" || ProfileNumber(name) > 0))
                names.push_back(name);
        }
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   return name == "Guest Profile" || name == "System Profile";
                               }),
                names.end());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const long na = a == "Default" ? -1 : ProfileNumber(a);
        const long nb = b == "Default" ? -1 : ProfileNumber(b);
        if ((na != 0) != (nb != 0)) return na != 0;
        return na != nb ? na < nb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

bool FindUserDataStores(const std::string& path, bool followLinks, Stores& stores) {
    fs::Folder userData;
    if (userData.OpenNamed(path, followLinks) != fs::OpenStatus::Opened) return false;
    const std::string localStatePath = Join(path, "Local State");
    json localState;
    const FileRead read = ReadJsonObject(userData, localStatePath, localState);
    if (read == FileRead::Gone) return false;
    // The browser always writes one it can read again: another is named, and the profiles that
    // their folders' own names reveal are still found.
    if (read != FileRead::Read)
        stores.push_back(std::make_unique<RefusedStore>(localStatePath, path, RefusalFor(read)));
    for (const std::string& name : ProfileNames(path, localState)) {
        fs::Folder profile;
        const std::string profilePath = Join(path, name);
        if (ListedProfileOpened(profile.OpenNamed(profilePath, followLinks), profilePath, stores))
            AddStores(profile, path, stores);
    }
    return true;
}

bool FindProfileStores(const std::string& path, bool followLinks, Stores& stores) {
    fs::Folder profile;
    if (profile.OpenNamed(path, followLinks) != fs::OpenStatus::Opened) return false;
    json preferences;
    const bool isProfile =
        (ReadJsonObject(profile, PreferencesOf(path), preferences) == FileRead::Read &&
         preferences.contains("profile")) ||
        std::any_of(
            std::begin(kBookmarksFileNames), std::end(kBookmarksFileNames),
            [&](const char* name) { return HoldsBookmarksFile(profile, Join(path, name)); });
    if (isProfile) AddStores(profile, Join(path, ".."), stores);
    return isProfile;
}

bool FindFileStore(const std::string& path, Stores& stores) {
    fs::Folder profile;
    if (profile.OpenParentOf(path) != fs::OpenStatus::Opened || !HoldsBookmarksFile(profile, path))
        return false;
    stores.push_back(std::make_unique<ChromiumStore>(path, profile.Path(),
                                                     Join(profile.Path(), ".."), profile.Id()));
    return true;
}

}  // namespace vostrane::browsers::chromium
