/*
 * Asks the Windows shell for the user's Favorites folder and gives its path in UTF-8, or false and
 * an empty string.
 */
#include "vostrane/os/shell_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "vostrane/os/system_path.h"

namespace vostrane::fs {

bool FindFavoritesFolder(std::string& folder) {
    folder.clear();
    PWSTR path = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Favorites, 0, nullptr, &path)))
        folder = FromSystem(path);
    ::CoTaskMemFree(path);
    return !folder.empty();
}

}  // namespace vostrane::fs
