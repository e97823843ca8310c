#include "vostrane/os/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace vostrane::fs {

bool FindFavoritesFolder(std::string& folder) {
    folder.clear();
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator))) return false;
    LPITEMIDLIST idList = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_FAVORITES, &idList))) {
        char path[MAX_PATH] = {};
        if (::SHGetPathFromIDListA(idList, path)) folder = path;
        allocator->Free(idList);
    }
    allocator->Release();
    return !folder.empty();
}

}  // namespace vostrane::fs
