#pragma once
// Rewrites shortcut files so that their addresses go through the caching network, and back:
// a folder tree or one file, for the window, the console program and anyone else.
#include <cstddef>
#include <optional>
#include <string>

#include "vostrane/os/folder.h"
#include "vostrane/line_rules.h"
#include "vostrane/reason.h"
#include "vostrane/text_pipeline.h"

namespace vostrane {

namespace fs {
class FolderLock;
class InputFile;
struct ListedEntry;
}  // namespace fs

enum class RewriteOutcome {
    Changed,    // at least one line changed; the file now holds its rewritten copy
    Unchanged,  // no line needed a change
    NotText,    // the file holds a NUL byte: left untouched
    Failed,     // left untouched: see the failure
};

struct RewriteResult {
    RewriteOutcome outcome = RewriteOutcome::Unchanged;
    Reason failure = Reason::None;
    // The file holds its rewritten text (whether or not a line had to change).
    bool Rewritten() const {
        return outcome == RewriteOutcome::Changed || outcome == RewriteOutcome::Unchanged;
    }
};

enum class ShortcutState { Converted, NotConverted, NotText, Unreadable };

struct ProbeResult {
    ShortcutState state = ShortcutState::Unreadable;
    Reason failure = Reason::None;  // why it is unreadable
    bool carriesSuffix = false;     // what the first line holding "URL" says, text or not
};

// Told of everything a walk does, in walk order. A dry run tells of each line it would change
// (LineChanged, inherited) before the file's own result.
class WalkObserver : public LineChangeListener {
public:
    // Held open by the walk while it is told: its identity is the folder's that is walked.
    virtual void FolderEntered(const fs::Folder& /*folder*/) {}
    virtual void ShortcutRewritten(const std::string& /*path*/, const RewriteResult& /*result*/) {}
    virtual void ShortcutProbed(const std::string& /*path*/, const ProbeResult& /*result*/) {}
    // A folder the walk would not enter, and why.
    virtual void FolderRefused(const std::string& /*folder*/, Reason /*failure*/) {}
    void LineChanged(std::string_view /*line*/, std::uint64_t /*editAt*/) override {}
};

// What the walk did, file by file; a folder that it refused counts as failed.
struct BatchTotals {
    int changed = 0;
    int unchanged = 0;
    int notText = 0;
    int failed = 0;
};

// Which files a rewriter takes for shortcuts, and what it owns up to.
enum class RewritePolicy {
    // The window's: a file is a shortcut when ".url" or ".URL" stands anywhere in its path
    // (IsShortcutFilePath); every file rewritten gets CR LF line ends, whether or not a line
    // changed; a file whose name has no spelling in the ANSI code page, which the window's paths
    // cannot name, is not rewritten and counts as failed; a folder the walk cannot work on, and
    // a file gone since it was listed, are passed over in silence.
    Window,
    // The console program's, run over other people's folders: a file is a shortcut only when its
    // own name ends in ".url" (IsShortcutFileName); a file in which no line changes keeps its
    // bytes; every folder the walk cannot work on, and every file gone since it was listed, is
    // told to the observer with its reason and counted as failed.
    Console,
};

// What a walk does with a linked folder (a symbolic link, junction or mount point) that leads
// out of the folder it was given. One that leads back inside is never entered through the link:
// the walk reaches that folder by its own path.
enum class LinksOut {
    Follow,  // entered, once each, as the window's batches enter them
    Refuse,  // reported and left alone: nothing outside the given folder is touched
};

// The one way in to rewriting and probing shortcut files, for every front end. Paths are UTF-8
// on Windows (as the system's wide calls spell them), raw bytes on POSIX. Whoever calls it, and
// by whatever path a file is reached, one file is rewritten at a time: each rewrite holds the
// lock of the file's folder, taken by the folder's identity, and a walk holds at most one such
// lock at a time, so two walks never wait on each other in a circle.
class Rewriter {
public:
    // Walks the folder at `folder` depth first and rewrites every shortcut file in
    // `direction`. Every folder it refuses counts as a file that failed.
    BatchTotals RewriteFolder(const std::string& folder, Direction direction);
    // The same walk, probing every shortcut file instead of rewriting it.
    void ProbeFolder(const std::string& folder);

    // One file, whatever its name; the observer is told only of a dry run's lines.
    RewriteResult RewriteFile(const std::string& path, Direction direction);
    ProbeResult ProbeFile(const std::string& path);

    // Files larger than a chunk are rewritten and probed a chunk at a time, so that a huge
    // shortcut file costs no more memory than a few chunks; smaller ones are read whole.
    void SetChunkSize(std::size_t bytes) { m_pipeline.SetChunkSize(bytes); }
    // Told of every folder and file from now on; null for nobody.
    void SetObserver(WalkObserver* observer) { m_observer = observer; }
    // Decides everything and writes nothing: the results say what a real run would do.
    void SetDryRun(bool dryRun) { m_dryRun = dryRun; }
    void SetLinksOut(LinksOut linksOut) { m_linksOut = linksOut; }
    // What a walk does when the folder it is given is itself a link (the links on the way to it
    // are followed either way): Follow walks where it leads; Refuse reports it and walks
    // nothing, for a folder named by someone other than the one who could have made the link.
    void SetGivenFolderLink(LinksOut link) { m_givenFolderLink = link; }
    void SetPolicy(RewritePolicy policy) { m_policy = policy; }
    // The file the run writes its report to, open already: should it stand in a folder walked
    // under a shortcut's name, a walk passes over it in silence, and given alone it fails.
    void SetOwnReport(const fs::FileId& report) { m_ownReport = report; }

private:
    struct WalkState;
    // `lock`: the folder's lock, taken here unless already held.
    RewriteResult Rewrite(const fs::Folder& folder, std::optional<fs::FolderLock>& lock,
                          const std::string& path, const fs::ListedEntry* listed,
                          Direction direction);
    ProbeResult Probe(const fs::Folder& folder, const std::string& path,
                      const fs::ListedEntry* listed);
    // Returns how many folders it refused.
    template <typename OnShortcut>
    int Walk(const std::string& folder, OnShortcut& onShortcut);
    // What a walk does with each shortcut file it meets.
    auto Rewriting(BatchTotals& totals, Direction direction);
    auto Probing();
    template <typename OnShortcut>
    // `path`: the folder's path made absolute, which its entries' paths start with.
    void WalkFolder(fs::Folder& folder, const std::string& path, WalkState& state,
                    OnShortcut& onShortcut);
    template <typename OnShortcut>
    void Enter(const fs::Folder& parent, const std::string& path, const fs::ListedEntry& entry,
               WalkState& state, OnShortcut& onShortcut);
    bool HasUsableName(const fs::ListedEntry& listed) const;
    bool IsShortcut(const std::string& path) const;
    bool IsOwnReport(const fs::InputFile& input) const;
    // Tells the observer of a folder the walk will not work on, and counts it.
    void Refuse(WalkState& state, const std::string& folder, Reason failure);
    // A folder the walk cannot work on: refused under the console's policy, passed over under
    // the window's.
    void PassOver(WalkState& state, const std::string& folder, Reason failure);
    // Whether a walk tells the observer of the shortcut file at `path` that failed so, and
    // counts it; `failure` becomes what it tells.
    bool WalkTells(const std::string& path, Reason& failure) const;

    TextPipeline m_pipeline;
    WalkObserver* m_observer = nullptr;
    bool m_dryRun = false;
    LinksOut m_linksOut = LinksOut::Follow;
    LinksOut m_givenFolderLink = LinksOut::Follow;
    RewritePolicy m_policy = RewritePolicy::Window;
    std::optional<fs::FileId> m_ownReport;
};

}  // namespace vostrane
