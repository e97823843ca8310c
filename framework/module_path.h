#pragma once
// The executable's path and the parts of a path that the framework derives names from. Paths
// are in the ANSI code page; double-byte characters are stepped over whole, so a trail byte
// that equals '\' is never taken for a separator.
#include <string>

std::string GetModuleFilePath();

// The file name without its folder and extension: "C:\a\Vostrane.exe" gives "Vostrane".
std::string FileTitleOf(const std::string& path);

// The path with the file name's extension (from its last dot) replaced, or added when the
// name has none.
std::string ReplaceExtension(const std::string& path, const std::string& extension);
