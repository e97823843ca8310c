#pragma once
// Rewrites shortcut files so that their addresses go through the caching network, and back.
// The main window derives from this class: the operations run on the window object, and the
// only state they touch is the counter of rewritten files.
#include <cstddef>
#include <string>

#include "line_rules.h"

enum class RewriteOutcome {
    Changed,    // at least one line changed; the file now holds its rewritten copy
    Unchanged,  // no line needed a change; the file holds its rewritten copy (same lines)
    NotText,    // the file holds a NUL byte: left untouched
    Failed,     // could not be read, or its copy could not be written or put in place
};

class CFavoritesRewriter {
public:
    RewriteOutcome ConvertShortcut(const std::string& path);
    RewriteOutcome RevertShortcut(const std::string& path);

    // Walks `pattern` (a folder path followed by the all-entries pattern, or one folder or file
    // without a wildcard) depth first and hands every shortcut file to the rewriter of
    // `convert`'s direction. Returns how many of those files could not be rewritten.
    int ProcessFolder(const std::string& pattern, bool convert);

    // True when the first line of the file that holds "URL" also holds the network suffix.
    bool IsShortcutConverted(const std::string& path) const;

    // Files larger than this are rewritten and probed a chunk of this size at a time, so that a
    // huge shortcut file costs no more memory than a few chunks; smaller ones are read whole.
    static constexpr std::size_t kDefaultChunkSize = 8u << 20;
    void SetChunkSize(std::size_t bytes) { m_chunkSize = bytes > 0 ? bytes : 1; }

    // Files changed since the owner last reset it; raised once per changed file.
    int m_nRewritten = 0;

private:
    RewriteOutcome RewriteShortcut(const std::string& path, vostrane::Direction direction);

    std::size_t m_chunkSize = kDefaultChunkSize;

    // Reused from file to file so that a walk allocates only while files keep growing.
    std::string m_originalBytes;
    std::string m_rewrittenBytes;
    std::string m_temporaryPath;
};
