#include "favorites_rewriter.h"

#include "chunked_text.h"
#include "file_system.h"
#include "network_suffix.h"

using vostrane::Direction;

namespace {

// One read for the size the file had when opened; a file that grows meanwhile is read on.
bool ReadRest(vostrane::fs::InputFile& file, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(file.Size()) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        std::size_t got = 0;
        if (!file.Read(&bytes[filled], bytes.size() - filled, got)) return false;
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return true;
}

RewriteOutcome OutcomeOf(bool lineChanged, int& rewritten) {
    if (!lineChanged) return RewriteOutcome::Unchanged;
    ++rewritten;
    return RewriteOutcome::Changed;
}

}  // namespace

RewriteOutcome CFavoritesRewriter::ConvertShortcut(const std::string& path) {
    return RewriteShortcut(path, Direction::Convert);
}

RewriteOutcome CFavoritesRewriter::RevertShortcut(const std::string& path) {
    return RewriteShortcut(path, Direction::Revert);
}

RewriteOutcome CFavoritesRewriter::RewriteShortcut(const std::string& path, Direction direction) {
    vostrane::fs::InputFile input;
    if (!input.Open(path)) return RewriteOutcome::Failed;
    m_temporaryPath.assign(path).append(".tmp");
    vostrane::fs::FileReplacement copy;

    if (input.Size() > m_chunkSize) {
        // Everything is decided in a first pass, before the copy is begun.
        vostrane::TextSurvey survey;
        if (!vostrane::SurveyText(input, direction, g_strNetworkSuffix, m_chunkSize, survey))
            return RewriteOutcome::Failed;
        if (!survey.isText) return RewriteOutcome::NotText;
        if (survey.bytesChange) {
            if (!input.Rewind() || !copy.Begin(input, path, m_temporaryPath) ||
                !vostrane::WriteRewrittenText(input, direction, g_strNetworkSuffix, m_chunkSize,
                                              survey, copy))
                return RewriteOutcome::Failed;
            input.Close();
            if (!copy.Commit()) return RewriteOutcome::Failed;
        }
        return OutcomeOf(survey.lineChanged, m_nRewritten);
    }

    if (!ReadRest(input, m_originalBytes)) return RewriteOutcome::Failed;
    input.Close();
    bool lineChanged = false;
    if (!vostrane::RewriteText(m_originalBytes, direction, g_strNetworkSuffix, m_rewrittenBytes,
                               lineChanged))
        return RewriteOutcome::NotText;
    // A file that already holds exactly its rewritten bytes keeps its timestamps and costs no
    // write.
    if (m_rewrittenBytes != m_originalBytes &&
        !(copy.Begin(input, path, m_temporaryPath) && copy.Write(m_rewrittenBytes) && copy.Commit()))
        return RewriteOutcome::Failed;
    return OutcomeOf(lineChanged, m_nRewritten);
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
            // A file gone since it was listed (a leftover copy that the rewrite of its shortcut
            // removed, say) lost nothing and is no failure.
            if (outcome == RewriteOutcome::Failed && vostrane::fs::EntryExists(entryPath))
                ++failures;
        }
    }
    return failures;
}

bool CFavoritesRewriter::IsShortcutConverted(const std::string& path) const {
    vostrane::fs::InputFile input;
    if (!input.Open(path)) return false;
    bool carries = false;
    if (input.Size() > m_chunkSize)
        return vostrane::StreamCarriesSuffix(input, g_strNetworkSuffix, m_chunkSize, carries) &&
               carries;
    std::string bytes;
    return ReadRest(input, bytes) && vostrane::TextCarriesSuffix(bytes, g_strNetworkSuffix);
}
