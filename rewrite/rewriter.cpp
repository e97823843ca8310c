#include "vostrane/rewriter.h"

#include <optional>
#include <set>

#include "vostrane/os/file_replacement.h"
#include "vostrane/os/folder_listing.h"
#include "vostrane/os/folder_lock.h"
#include "vostrane/os/input_file.h"
#include "vostrane/os/path.h"
#include "vostrane/network_suffix.h"

namespace vostrane {

namespace {

Reason FailureOf(fs::OpenStatus status) {
    switch (status) {
    case fs::OpenStatus::Opened: return Reason::None;
    case fs::OpenStatus::Gone: return Reason::Gone;
    case fs::OpenStatus::NotAFile: return Reason::NotAFile;
    case fs::OpenStatus::Link: return Reason::Link;
    case fs::OpenStatus::Unreadable: return Reason::Unreadable;
    }
    return Reason::Unreadable;
}

// Why a folder that was there could not be walked: one no longer found, or no longer a folder,
// has been renamed, removed or replaced meanwhile.
Reason FolderFailureOf(fs::OpenStatus status) {
    switch (status) {
    case fs::OpenStatus::Opened: return Reason::None;
    case fs::OpenStatus::Gone:
    case fs::OpenStatus::NotAFile: return Reason::Vanished;
    case fs::OpenStatus::Link: return Reason::Link;
    case fs::OpenStatus::Unreadable: return Reason::CannotOpen;
    }
    return Reason::CannotOpen;
}

RewriteResult FailedBecause(Reason failure) { return {RewriteOutcome::Failed, failure}; }

}  // namespace

RewriteResult Rewriter::RewriteFile(const std::string& path, Direction direction) {
    fs::Folder folder;
    const fs::OpenStatus opened = folder.OpenParentOf(path);
    if (opened != fs::OpenStatus::Opened)
        return FailedBecause(
            FailureOf(opened == fs::OpenStatus::NotAFile ? fs::OpenStatus::Gone : opened));
    std::optional<fs::FolderLock> lock;
    return Rewrite(folder, lock, path, nullptr, direction);
}

ProbeResult Rewriter::ProbeFile(const std::string& path) {
    fs::Folder folder;
    const fs::OpenStatus opened = folder.OpenParentOf(path);
    if (opened != fs::OpenStatus::Opened) {
        ProbeResult result;
        result.failure =
            FailureOf(opened == fs::OpenStatus::NotAFile ? fs::OpenStatus::Gone : opened);
        return result;
    }
    return Probe(folder, path, nullptr);
}

RewriteResult Rewriter::Rewrite(const fs::Folder& folder, std::optional<fs::FolderLock>& lock,
                                const std::string& path, const fs::ListedEntry* listed,
                                Direction direction) {
    if (listed && !HasUsableName(*listed)) return FailedBecause(Reason::NameOutsideCodePage);
    // Held from the first read to the replacement: a second rewrite of the same file, by any
    // caller and through any path, reads what this one leaves.
    if (!m_dryRun && !lock) lock.emplace(folder);
    fs::InputFile input;
    const fs::OpenStatus opened = input.Open(folder, path, listed);
    if (opened != fs::OpenStatus::Opened) return FailedBecause(FailureOf(opened));
    if (IsOwnReport(input)) return FailedBecause(Reason::OwnReport);

    TextSurvey survey;
    if (!m_pipeline.Survey(input, direction, g_strNetworkSuffix, survey,
                           m_dryRun ? m_observer : nullptr))
        return FailedBecause(Reason::Unreadable);
    if (!survey.isText) return {RewriteOutcome::NotText, Reason::None};

    // A file that already holds exactly its rewritten bytes keeps its timestamps and costs no
    // write; under the console's policy, so does one whose lines all stay, whatever its line
    // ends: a script or configuration file with LF ends would not survive CR LF.
    if (m_policy == RewritePolicy::Console ? survey.lineChanged : survey.bytesChange) {
        if (const Reason refused = fs::FileReplacement::RefusalFor(input); refused != Reason::None)
            return FailedBecause(refused);
        if (!m_dryRun) {
            fs::FileReplacement copy;
            if (const Reason refused = copy.Begin(input, folder, path); refused != Reason::None)
                return FailedBecause(refused);
            if (!m_pipeline.Write(direction, g_strNetworkSuffix, copy))
                return FailedBecause(Reason::CannotWriteCopy);
            input.Close();
            if (const Reason failed = copy.Commit(); failed != Reason::None)
                return FailedBecause(failed);
        }
    }
    if (!survey.lineChanged) return {RewriteOutcome::Unchanged, Reason::None};
    return {RewriteOutcome::Changed, Reason::None};
}

ProbeResult Rewriter::Probe(const fs::Folder& folder, const std::string& path,
                            const fs::ListedEntry* listed) {
    ProbeResult result;
    if (listed && !HasUsableName(*listed)) {
        result.failure = Reason::NameOutsideCodePage;
        return result;
    }
    fs::InputFile input;
    const fs::OpenStatus opened = input.Open(folder, path, listed);
    ProbeAnswer answer;
    if (opened != fs::OpenStatus::Opened) {
        result.failure = FailureOf(opened);
    } else if (IsOwnReport(input)) {
        result.failure = Reason::OwnReport;
    } else if (!m_pipeline.Probe(input, g_strNetworkSuffix, answer)) {
        result.failure = Reason::Unreadable;
    } else {
        result.carriesSuffix = answer.carriesSuffix;
        result.state = !answer.isText         ? ShortcutState::NotText
                       : answer.carriesSuffix ? ShortcutState::Converted
                                              : ShortcutState::NotConverted;
    }
    return result;
}

// The folder the walk was given, and every folder it has entered, by identity: a folder is
// walked once, however many paths lead to it.
struct Rewriter::WalkState {
    fs::Folder root;
    std::set<fs::FolderId> entered;
    int refused = 0;  // folders not walked, told to the observer
};

// A name without an exact spelling would open another file, or none: the real entry is not
// touched.
bool Rewriter::HasUsableName(const fs::ListedEntry& listed) const {
    return listed.nameSpelled && (m_policy != RewritePolicy::Window || listed.inAnsiCodePage);
}

bool Rewriter::IsShortcut(const std::string& path) const {
    return m_policy == RewritePolicy::Console ? IsShortcutFileName(path) : IsShortcutFilePath(path);
}

// Asked only when a report is written: on Windows the identity costs a call per file.
bool Rewriter::IsOwnReport(const fs::InputFile& input) const {
    return m_ownReport && input.Id() == *m_ownReport;
}

void Rewriter::Refuse(WalkState& state, const std::string& folder, Reason failure) {
    ++state.refused;
    if (m_observer) m_observer->FolderRefused(folder, failure);
}

void Rewriter::PassOver(WalkState& state, const std::string& folder, Reason failure) {
    if (m_policy == RewritePolicy::Console) Refuse(state, folder, failure);
}

bool Rewriter::WalkTells(const std::string& path, Reason& failure) const {
    if (failure == Reason::OwnReport) return false;
    if (failure != Reason::Gone) return true;
    // Under the window's test a leftover copy is a shortcut of its own, and the rewrite of its
    // shortcut may remove it before the walk reaches it: nothing was lost. The console's test
    // takes no leftover copy, so there a file gone is one the walk missed, or one whose path the
    // system's calls could not reach.
    if (m_policy == RewritePolicy::Window) return false;
    failure = fs::TooLongToOpen(path) ? Reason::PathTooLong : Reason::Vanished;
    return true;
}

template <typename OnShortcut>
int Rewriter::Walk(const std::string& folderPath, OnShortcut& onShortcut) {
    WalkState state;
    if (fs::TooLongToList(folderPath)) {
        PassOver(state, folderPath, Reason::PathTooLong);
        return state.refused;
    }
    const fs::OpenStatus opened =
        state.root.OpenNamed(folderPath, m_givenFolderLink == LinksOut::Follow);
    if (opened == fs::OpenStatus::Link) {
        Refuse(state, folderPath, Reason::LinkGiven);
    } else if (opened != fs::OpenStatus::Opened) {
        PassOver(state, folderPath, FolderFailureOf(opened));
    } else if (const std::string absolute = fs::AbsolutePath(folderPath); absolute.empty()) {
        PassOver(state, folderPath, Reason::CannotOpen);
    } else {
        state.entered.insert(state.root.Id());
        if (m_observer) m_observer->FolderEntered(state.root);
        WalkFolder(state.root, absolute, state, onShortcut);
    }
    return state.refused;
}

template <typename OnShortcut>
void Rewriter::WalkFolder(fs::Folder& folder, const std::string& path, WalkState& state,
                          OnShortcut& onShortcut) {
    fs::FolderListing listing(folder);
    // Taken by the first rewrite in the folder and kept for the next ones; let go before a
    // subfolder is entered, so that a walk never holds one lock while it waits for another.
    std::optional<fs::FolderLock> lock;
    while (listing.Next()) {
        const std::string entryPath = fs::Join(path, listing.Name());
        const fs::ListedEntry& entry = listing.Entry();
        if (entry.isDirectory) {
            lock.reset();
            Enter(folder, entryPath, entry, state, onShortcut);
        } else if (IsShortcut(entryPath)) {
            onShortcut(folder, lock, entryPath, entry);
        }
    }
    if (listing.Failed()) PassOver(state, folder.Path(), Reason::CannotList);
}

template <typename OnShortcut>
void Rewriter::Enter(const fs::Folder& parent, const std::string& path,
                     const fs::ListedEntry& entry, WalkState& state, OnShortcut& onShortcut) {
    // Such a folder cannot be listed: it is passed over with everything below it.
    if (fs::TooLongToList(path)) return PassOver(state, path, Reason::PathTooLong);
    fs::Folder folder;
    // Opened without following a link, so that one put in the folder's place since it was
    // listed is caught too.
    const fs::OpenStatus opened =
        entry.isLink ? fs::OpenStatus::Link : folder.OpenEntry(parent, path, false);
    if (opened == fs::OpenStatus::Link) {
        const fs::OpenStatus reached = folder.OpenEntry(parent, path, true);
        if (reached != fs::OpenStatus::Opened)
            return PassOver(state, path, FolderFailureOf(reached));
        // Walked already, or to be walked by its own path.
        if (state.entered.count(folder.Id()) || folder.LiesWithin(state.root)) return;
        if (m_linksOut == LinksOut::Refuse) return Refuse(state, path, Reason::LinkLeadsOut);
    } else if (opened != fs::OpenStatus::Opened) {
        return PassOver(state, path, FolderFailureOf(opened));
    } else if (state.entered.count(folder.Id())) {
        return;
    }
    state.entered.insert(folder.Id());
    if (m_observer) m_observer->FolderEntered(folder);
    WalkFolder(folder, path, state, onShortcut);
}

auto Rewriter::Rewriting(BatchTotals& totals, Direction direction) {
    return [this, &totals, direction](const fs::Folder& folder, std::optional<fs::FolderLock>& lock,
                                      const std::string& path, const fs::ListedEntry& entry) {
        RewriteResult result = Rewrite(folder, lock, path, &entry, direction);
        if (!WalkTells(path, result.failure)) return;
        switch (result.outcome) {
        case RewriteOutcome::Changed: ++totals.changed; break;
        case RewriteOutcome::Unchanged: ++totals.unchanged; break;
        case RewriteOutcome::NotText: ++totals.notText; break;
        case RewriteOutcome::Failed: ++totals.failed; break;
        }
        if (m_observer) m_observer->ShortcutRewritten(path, result);
    };
}

auto Rewriter::Probing() {
    return [this](const fs::Folder& folder, std::optional<fs::FolderLock>&, const std::string& path,
                  const fs::ListedEntry& entry) {
        ProbeResult result = Probe(folder, path, &entry);
        if (WalkTells(path, result.failure) && m_observer) m_observer->ShortcutProbed(path, result);
    };
}

BatchTotals Rewriter::RewriteFolder(const std::string& folder, Direction direction) {
    BatchTotals totals;
    auto rewrite = Rewriting(totals, direction);
    totals.failed += Walk(folder, rewrite);
    return totals;
}

void Rewriter::ProbeFolder(const std::string& folder) {
    auto probe = Probing();
    Walk(folder, probe);
}

}  // namespace vostrane
