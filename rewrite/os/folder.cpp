// What both platforms' folders do alike.
#include "vostrane/os/folder.h"

#include "vostrane/os/path.h"

namespace vostrane::fs {

// A bare file name lies in the current folder.
OpenStatus Folder::OpenParentOf(const std::string& filePath) {
    const std::string parent = Parent(filePath);
    return Open(parent.empty() ? "." : parent);
}

}  // namespace vostrane::fs
