#include "store_finder.h"

#include "browser_system.h"
#include "profiles.h"

namespace vostrane::browsers {

bool FindStores(const std::string& path, Stores& stores) {
    return chromium::FindUserDataStores(path, stores) ||
           chromium::FindProfileStores(path, stores) || chromium::FindFileStore(path, stores);
}

std::vector<std::string> BrowserDataFolders() { return system::ChromiumUserDataPlaces(); }

}  // namespace vostrane::browsers
