#pragma once
// The window's operations on shortcut files, under the names its handlers use: a thin layer over
// the core's rewriter that keeps the window's count of rewritten files. Its paths are the
// window's, in the ANSI code page; it turns them into the core's UTF-8 here, at its edge.
#include <string>
#include <string_view>

#include "vostrane/rewriter.h"

class CFavoritesRewriter {
public:
    // Behind a folder's path, what stands for all of its entries.
    static constexpr std::string_view kAllEntriesPattern = "\\*.*";

    // Walks `pattern` (a folder followed by kAllEntriesPattern, or a bare folder) and rewrites every
    // shortcut file, converting when `convert`. Returns how many files could not be rewritten,
    // those whose names have no spelling in the code page among them.
    int ProcessFolder(const std::string& pattern, bool convert);
    vostrane::RewriteResult ConvertShortcut(const std::string& path);
    vostrane::RewriteResult RevertShortcut(const std::string& path);
    // True when the first line of the file that holds "URL" also holds the network suffix.
    bool IsShortcutConverted(const std::string& path);

    // Files changed since the owner last reset it; raised once per changed file.
    int m_nRewritten = 0;

private:
    vostrane::RewriteResult Counted(const vostrane::RewriteResult& result);

    vostrane::Rewriter m_rewriter;
};
