#include "vostrane/os/shell_folders.h"

namespace vostrane::fs {

// The shell's folders are a Windows affair: there is none to find here.
bool FindFavoritesFolder(std::string&) { return false; }

}  // namespace vostrane::fs
