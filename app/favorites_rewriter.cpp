#include "favorites_rewriter.h"

#include <windows.h>

#include "vostrane/os/code_page.h"

using vostrane::Direction;

namespace {

std::string CorePath(std::string_view ansiPath) {
    return vostrane::Narrow(vostrane::Widen(ansiPath, CP_ACP), CP_UTF8);
}

}  // namespace

int CFavoritesRewriter::ProcessFolder(const std::string& pattern, bool convert) {
    std::string_view folder = pattern;
    if (folder.size() >= kAllEntriesPattern.size() &&
        folder.substr(folder.size() - kAllEntriesPattern.size()) == kAllEntriesPattern)
        folder.remove_suffix(kAllEntriesPattern.size() - 1);  // "C:\" stays a root
    const vostrane::BatchTotals totals = m_rewriter.RewriteFolder(
        CorePath(folder), convert ? Direction::Convert : Direction::Revert);
    m_nRewritten += totals.changed;
    return totals.failed;
}

vostrane::RewriteResult CFavoritesRewriter::ConvertShortcut(const std::string& path) {
    return Counted(m_rewriter.RewriteFile(CorePath(path), Direction::Convert));
}

vostrane::RewriteResult CFavoritesRewriter::RevertShortcut(const std::string& path) {
    return Counted(m_rewriter.RewriteFile(CorePath(path), Direction::Revert));
}

bool CFavoritesRewriter::IsShortcutConverted(const std::string& path) {
    return m_rewriter.ProbeFile(CorePath(path)).carriesSuffix;
}

vostrane::RewriteResult CFavoritesRewriter::Counted(const vostrane::RewriteResult& result) {
    if (result.outcome == vostrane::RewriteOutcome::Changed) ++m_nRewritten;
    return result;
}
