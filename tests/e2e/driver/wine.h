#pragma once
// Between the two sides of a Wine prefix: the build tree and the native helpers live on the
// Unix side, the program and the driver on the Windows side.
#include <string>

namespace e2e {

// A file of the build tree as a Windows program names it. CMake gives a Unix path when the
// tree was built for Wine, which reaches it through the drive mapped onto the Unix root (ask
// Wine which one rather than assume it); on Windows the path already is a Windows one.
std::wstring WindowsPathOfBuildFile(const std::string& path);

// The Unix path of a file that a Windows path names; only under Wine.
std::string UnixPath(const std::wstring& windowsPath);

}  // namespace e2e
