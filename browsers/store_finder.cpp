#include "store_finder.h"

#include "browser_system.h"
#include "firefox_profiles.h"
#include "profiles.h"

namespace vostrane::browsers {

bool FindStores(const std::string& path, bool followLinks, Stores& stores) {
    return chromium::FindUserDataStores(path, followLinks, stores) ||
           firefox::FindDataFolderStores(path, followLinks, stores) ||
           chromium::FindProfileStores(path, followLinks, stores) ||
           firefox::FindProfileStores(path, followLinks, stores) ||
           chromium::FindFileStore(path, stores) || firefox::FindFileStore(path, stores);
}

bool FindWalkedStores(const fs::Folder& folder, Stores& stores) {
    return firefox::FindWalkedProfileStores(folder, stores);
}

std::vector<std::string> BrowserDataFolders() {
    std::vector<std::string> folders = system::ChromiumUserDataPlaces();
    for (std::string& folder : system::FirefoxDataPlaces()) folders.push_back(std::move(folder));
    return folders;
}

}  // namespace vostrane::browsers
