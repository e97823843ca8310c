#pragma once
// Rewrites shortcut files so that their addresses go through the caching network, and back.
// The main window derives from this class: the operations run on the window object, and the
// only state they touch is the counter of rewritten files. The console program uses the same
// calls, with an observer that is told of every file.
#include <cstddef>
#include <string>
#include <vector>

#include "file_system.h"
#include "line_rules.h"
#include "text_pipeline.h"

namespace vostrane {

enum class RewriteOutcome {
    Changed,    // at least one line changed; the file now holds its rewritten copy
    Unchanged,  // no line needed a change
    NotText,    // the file holds a NUL byte: left untouched
    Failed,     // left untouched: see the failure
};

enum class Failure {
    None,
    Gone,                 // nothing stands at the path (any more)
    Unreadable,           // could not be opened or read
    NotAFile,             // a FIFO, socket or device named like a shortcut
    Link,                 // a link or reparse point: the link and its target are left alone
    NameOutsideCodePage,  // the name has no spelling in the program's code page
    ReadOnly,
    CannotWriteCopy,  // the temporary copy could not be created or written
    CannotReplace,    // the copy could not take the file's place
};

// A short English phrase for reports and logs.
const char* DescribeFailure(Failure failure);

struct RewriteResult {
    RewriteOutcome outcome = RewriteOutcome::Unchanged;
    Failure failure = Failure::None;
    // The file holds its rewritten text (whether or not a line had to change).
    bool Rewritten() const {
        return outcome == RewriteOutcome::Changed || outcome == RewriteOutcome::Unchanged;
    }
};

enum class ShortcutState { Converted, NotConverted, NotText, Unreadable };

struct ProbeResult {
    ShortcutState state = ShortcutState::Unreadable;
    Failure failure = Failure::None;  // why it is unreadable
    bool carriesSuffix = false;       // what the first line holding "URL" says, text or not
};

// Told of everything a walk does, in walk order. A dry run tells of each line it would change
// (LineChanged, inherited) before the file's own result.
class WalkObserver : public LineChangeListener {
public:
    virtual void FolderEntered(const std::string& /*folder*/) {}
    virtual void ShortcutRewritten(const std::string& /*path*/, const RewriteResult& /*result*/) {}
    virtual void ShortcutProbed(const std::string& /*path*/, const ProbeResult& /*result*/) {}
    void LineChanged(std::string_view /*line*/, std::uint64_t /*editAt*/) override {}
};

}  // namespace vostrane

class CFavoritesRewriter {
public:
    vostrane::RewriteResult ConvertShortcut(const std::string& path);
    vostrane::RewriteResult RevertShortcut(const std::string& path);

    // Walks `pattern` (a folder path followed by the all-entries pattern, or one folder or file
    // without a wildcard) depth first and hands every shortcut file to the rewriter of
    // `convert`'s direction. Returns how many of those files could not be rewritten.
    int ProcessFolder(const std::string& pattern, bool convert);

    // The same walk, probing every shortcut file instead of rewriting it.
    void ProbeFolder(const std::string& pattern);

    // True when the first line of the file that holds "URL" also holds the network suffix.
    bool IsShortcutConverted(const std::string& path);
    // The probe's answer with what the file is: converted or not, no text, or unreadable.
    vostrane::ProbeResult ProbeShortcut(const std::string& path);

    // Files larger than a chunk are rewritten and probed a chunk at a time, so that a huge
    // shortcut file costs no more memory than a few chunks; smaller ones are read whole.
    void SetChunkSize(std::size_t bytes) { m_pipeline.SetChunkSize(bytes); }
    // Told of every folder and file from now on; null for nobody.
    void SetObserver(vostrane::WalkObserver* observer) { m_observer = observer; }
    // Decides everything and writes nothing: the results say what a real run would do.
    void SetDryRun(bool dryRun) { m_dryRun = dryRun; }

    // Files changed since the owner last reset it; raised once per changed file.
    int m_nRewritten = 0;

private:
    struct WalkState;
    vostrane::RewriteResult RewriteShortcut(const std::string& path,
                                            const vostrane::fs::ListedEntry* listed,
                                            vostrane::Direction direction);
    vostrane::ProbeResult Probe(const std::string& path, const vostrane::fs::ListedEntry* listed);
    template <typename OnShortcut>
    void Walk(const std::string& pattern, OnShortcut& onShortcut);
    template <typename OnShortcut>
    void WalkFolder(const std::string& pattern, WalkState& state, OnShortcut& onShortcut);

    vostrane::TextPipeline m_pipeline;
    vostrane::WalkObserver* m_observer = nullptr;
    bool m_dryRun = false;
    std::string m_temporaryPath;  // reused from file to file
};
