#include "favorites_rewriter.h"

#include "file_system.h"
#include "network_suffix.h"

using vostrane::Direction;

RewriteOutcome CFavoritesRewriter::ConvertShortcut(const std::string& path) {
    return RewriteShortcut(path, Direction::Convert);
}

RewriteOutcome CFavoritesRewriter::RevertShortcut(const std::string& path) {
    return RewriteShortcut(path, Direction::Revert);
}

RewriteOutcome CFavoritesRewriter::RewriteShortcut(const std::string& path, Direction direction) {
    if (!vostrane::fs::ReadWholeFile(path, m_originalBytes)) return RewriteOutcome::Failed;

    bool lineChanged = false;
    if (!vostrane::RewriteText(m_originalBytes, direction, g_strNetworkSuffix, m_rewrittenBytes,
                               lineChanged))
        return RewriteOutcome::NotText;

    // A file that already holds exactly its rewritten bytes keeps its timestamps and costs no
    // write.
    if (m_rewrittenBytes != m_originalBytes) {
        m_temporaryPath.assign(path).append(".tmp");
        if (!vostrane::fs::ReplaceFileContents(path, m_temporaryPath, m_rewrittenBytes))
            return RewriteOutcome::Failed;
    }
    if (!lineChanged) return RewriteOutcome::Unchanged;
    ++m_nRewritten;
    return RewriteOutcome::Changed;
}

int CFavoritesRewriter::ProcessFolder(const std::string& pattern, bool convert) {
    int failures = 0;
    vostrane::fs::CFileFind finder;
    if (!finder.FindFile(pattern)) return failures;

    bool moreEntries = true;
    while (moreEntries) {
        moreEntries = finder.FindNextEntry();
        if (finder.IsDots()) continue;
        const std::string entryPath = finder.GetFilePath();
        if (finder.IsDirectory()) {
            failures += ProcessFolder(entryPath + vostrane::fs::kAllEntriesPattern, convert);
        } else if (vostrane::IsShortcutFilePath(entryPath)) {
            const RewriteOutcome outcome =
                convert ? ConvertShortcut(entryPath) : RevertShortcut(entryPath);
            if (outcome == RewriteOutcome::Failed) ++failures;
        }
    }
    return failures;
}

bool CFavoritesRewriter::IsShortcutConverted(const std::string& path) const {
    std::string bytes;
    return vostrane::fs::ReadWholeFile(path, bytes) &&
           vostrane::TextCarriesSuffix(bytes, g_strNetworkSuffix);
}
