#include "favorites_rewriter.h"

#include "network_suffix.h"

using vostrane::Direction;
using vostrane::Failure;
using vostrane::ProbeResult;
using vostrane::RewriteOutcome;
using vostrane::RewriteResult;
using vostrane::ShortcutState;
namespace fs = vostrane::fs;

namespace vostrane {

const char* DescribeFailure(Failure failure) {
    switch (failure) {
    case Failure::None: return "";
    case Failure::Gone: return "no such file";
    case Failure::Unreadable: return "could not be opened or read";
    case Failure::NotAFile: return "not a regular file";
    case Failure::Link: return "a link: left as it is";
    case Failure::NameOutsideCodePage: return "the name has no spelling in the code page";
    case Failure::ReadOnly: return "read-only";
    case Failure::CannotWriteCopy: return "the temporary copy could not be written";
    case Failure::CannotReplace: return "the copy could not take the file's place";
    }
    return "";
}

}  // namespace vostrane

namespace {

Failure FailureOf(fs::OpenStatus status) {
    switch (status) {
    case fs::OpenStatus::Opened: return Failure::None;
    case fs::OpenStatus::Gone: return Failure::Gone;
    case fs::OpenStatus::NotAFile: return Failure::NotAFile;
    case fs::OpenStatus::Link: return Failure::Link;
    case fs::OpenStatus::Unreadable: return Failure::Unreadable;
    }
    return Failure::Unreadable;
}

RewriteResult FailedBecause(Failure failure) { return {RewriteOutcome::Failed, failure}; }

}  // namespace

RewriteResult CFavoritesRewriter::ConvertShortcut(const std::string& path) {
    return RewriteShortcut(path, nullptr, Direction::Convert);
}

RewriteResult CFavoritesRewriter::RevertShortcut(const std::string& path) {
    return RewriteShortcut(path, nullptr, Direction::Revert);
}

RewriteResult CFavoritesRewriter::RewriteShortcut(const std::string& path,
                                                  const fs::ListedEntry* listed,
                                                  Direction direction) {
    // Such a name would open another file, or none: the real entry is not touched.
    if (listed && !listed->nameSpelled) return FailedBecause(Failure::NameOutsideCodePage);
    fs::InputFile input;
    const fs::OpenStatus opened = input.Open(path, listed);
    if (opened != fs::OpenStatus::Opened) return FailedBecause(FailureOf(opened));

    vostrane::TextSurvey survey;
    if (!m_pipeline.Survey(input, direction, g_strNetworkSuffix, survey,
                           m_dryRun ? m_observer : nullptr))
        return FailedBecause(Failure::Unreadable);
    if (!survey.isText) return {RewriteOutcome::NotText, Failure::None};

    // A file that already holds exactly its rewritten bytes keeps its timestamps and costs no
    // write.
    if (survey.bytesChange) {
        if (fs::FileReplacement::RefusalFor(input) == fs::FileReplacement::Refusal::ReadOnly)
            return FailedBecause(Failure::ReadOnly);
        if (!m_dryRun) {
            m_temporaryPath.assign(path).append(".tmp");
            fs::FileReplacement copy;
            switch (copy.Begin(input, path, m_temporaryPath)) {
            case fs::FileReplacement::Refusal::None: break;
            case fs::FileReplacement::Refusal::ReadOnly: return FailedBecause(Failure::ReadOnly);
            case fs::FileReplacement::Refusal::CannotCreate:
                return FailedBecause(Failure::CannotWriteCopy);
            }
            if (!m_pipeline.Write(direction, g_strNetworkSuffix, copy))
                return FailedBecause(Failure::CannotWriteCopy);
            input.Close();
            if (!copy.Commit()) return FailedBecause(Failure::CannotReplace);
        }
    }
    if (!survey.lineChanged) return {RewriteOutcome::Unchanged, Failure::None};
    ++m_nRewritten;
    return {RewriteOutcome::Changed, Failure::None};
}

ProbeResult CFavoritesRewriter::Probe(const std::string& path, const fs::ListedEntry* listed) {
    ProbeResult result;
    if (listed && !listed->nameSpelled) {
        result.failure = Failure::NameOutsideCodePage;
        return result;
    }
    fs::InputFile input;
    const fs::OpenStatus opened = input.Open(path, listed);
    vostrane::ProbeAnswer answer;
    if (opened != fs::OpenStatus::Opened) {
        result.failure = FailureOf(opened);
    } else if (!m_pipeline.Probe(input, g_strNetworkSuffix, answer)) {
        result.failure = Failure::Unreadable;
    } else {
        result.carriesSuffix = answer.carriesSuffix;
        result.state = !answer.isText         ? ShortcutState::NotText
                       : answer.carriesSuffix ? ShortcutState::Converted
                                              : ShortcutState::NotConverted;
    }
    return result;
}

ProbeResult CFavoritesRewriter::ProbeShortcut(const std::string& path) {
    return Probe(path, nullptr);
}

bool CFavoritesRewriter::IsShortcutConverted(const std::string& path) {
    return Probe(path, nullptr).carriesSuffix;
}

// The folders from the walk's top down to the one being listed. A folder's identity is asked
// for only when a linked folder comes up, since only a link can lead back onto the path.
struct CFavoritesRewriter::WalkState {
    struct Folder {
        explicit Folder(std::string folderPath) : path(std::move(folderPath)) {}
        std::string path;
        bool identified = false;
        bool reachable = false;
        fs::FolderId id;
    };
    std::vector<Folder> onPath;

    bool LeadsBackOntoPath(const std::string& linkedFolder) {
        fs::FolderId target;
        if (!fs::IdentifyFolder(linkedFolder, target)) return true;  // nothing to walk there
        for (Folder& folder : onPath) {
            if (!folder.identified) {
                folder.identified = true;
                folder.reachable = fs::IdentifyFolder(folder.path, folder.id);
            }
            if (folder.reachable && folder.id == target) return true;
        }
        return false;
    }
};

template <typename OnShortcut>
void CFavoritesRewriter::Walk(const std::string& pattern, OnShortcut& onShortcut) {
    WalkState state;
    const std::string_view allEntries = fs::kAllEntriesPattern;
    if (pattern.size() > allEntries.size() &&
        pattern.compare(pattern.size() - allEntries.size(), allEntries.size(), allEntries) == 0) {
        state.onPath.push_back(
            WalkState::Folder{pattern.substr(0, pattern.size() - allEntries.size())});
        if (m_observer) m_observer->FolderEntered(state.onPath.back().path);
    }
    WalkFolder(pattern, state, onShortcut);
}

template <typename OnShortcut>
void CFavoritesRewriter::WalkFolder(const std::string& pattern, WalkState& state,
                                    OnShortcut& onShortcut) {
    fs::CFileFind finder;
    if (!finder.FindFile(pattern)) return;

    bool moreEntries = true;
    while (moreEntries) {
        moreEntries = finder.FindNextEntry();
        if (finder.IsDots()) continue;
        const std::string entryPath = finder.GetFilePath();
        const fs::ListedEntry& entry = finder.Entry();
        if (entry.isDirectory) {
            // Linked folders are entered, but never one that the walk is already inside.
            if (entry.isLink && state.LeadsBackOntoPath(entryPath)) continue;
            state.onPath.push_back(WalkState::Folder{entryPath});
            if (m_observer) m_observer->FolderEntered(entryPath);
            WalkFolder(entryPath + fs::kAllEntriesPattern, state, onShortcut);
            state.onPath.pop_back();
        } else if (vostrane::IsShortcutFilePath(entryPath)) {
            onShortcut(entryPath, entry);
        }
    }
}

int CFavoritesRewriter::ProcessFolder(const std::string& pattern, bool convert) {
    const Direction direction = convert ? Direction::Convert : Direction::Revert;
    int failures = 0;
    auto rewrite = [&](const std::string& path, const fs::ListedEntry& entry) {
        const RewriteResult result = RewriteShortcut(path, &entry, direction);
        // A file gone since it was listed (a leftover copy that the rewrite of its shortcut
        // removed, say) lost nothing: it is no failure, and no longer a shortcut to report.
        if (result.failure == Failure::Gone) return;
        if (result.outcome == RewriteOutcome::Failed) ++failures;
        if (m_observer) m_observer->ShortcutRewritten(path, result);
    };
    Walk(pattern, rewrite);
    return failures;
}

void CFavoritesRewriter::ProbeFolder(const std::string& pattern) {
    auto probe = [&](const std::string& path, const fs::ListedEntry& entry) {
        const ProbeResult result = Probe(path, &entry);
        if (result.failure != Failure::Gone && m_observer) m_observer->ShortcutProbed(path, result);
    };
    Walk(pattern, probe);
}
