#include "favorites_rewriter.h"

using vostrane::Direction;

int CFavoritesRewriter::ProcessFolder(const std::string& pattern, bool convert) {
    const vostrane::BatchTotals totals =
        m_rewriter.RewriteTree(pattern, convert ? Direction::Convert : Direction::Revert);
    m_nRewritten += totals.changed;
    return totals.failed;
}

vostrane::RewriteResult CFavoritesRewriter::ConvertShortcut(const std::string& path) {
    return Counted(m_rewriter.RewriteFile(path, Direction::Convert));
}

vostrane::RewriteResult CFavoritesRewriter::RevertShortcut(const std::string& path) {
    return Counted(m_rewriter.RewriteFile(path, Direction::Revert));
}

bool CFavoritesRewriter::IsShortcutConverted(const std::string& path) {
    return m_rewriter.ProbeFile(path).carriesSuffix;
}

vostrane::RewriteResult CFavoritesRewriter::Counted(const vostrane::RewriteResult& result) {
    if (result.outcome == vostrane::RewriteOutcome::Changed) ++m_nRewritten;
    return result;
}
