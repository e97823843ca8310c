#pragma once
// Collects what one FOLDER or FILE argument gives while its walk runs on a worker, so that it
// can be written out later in the arguments' order.
#include <string>

#include "vostrane/rewriter.h"
#include "options.h"
#include "tally.h"

namespace vostrane::cli {

class Progress;

struct TargetOutput {
    std::string console;  // UTF-8 lines for standard output
    std::string errors;   // UTF-8 lines for standard error: the files that failed
    std::string report;   // JSON Lines
    Tally tally;
};

// Told of every shortcut file of the walk over one argument, or handed the result of the one
// file an argument names, it records what the options ask for.
class Recorder : public vostrane::WalkObserver {
public:
    Recorder(const Options& options, const std::string& target, TargetOutput& output,
             Progress& progress);

    void FolderEntered(const vostrane::fs::Folder& folder) override;
    void LineChanged(std::string_view line, std::uint64_t editAt) override;
    void ShortcutRewritten(const std::string& path, const vostrane::RewriteResult& result) override;
    void ShortcutProbed(const std::string& path, const vostrane::ProbeResult& result) override;
    // Reported and counted as a file that failed: the run did not do all it was asked to.
    void FolderRefused(const std::string& folder, vostrane::Reason failure) override;

private:
    const Options& m_options;
    const bool m_listsFiles;  // status lines or dry-run changes on the console
    const bool m_reports;
    const std::string m_target;  // as the report names it
    TargetOutput& m_output;
    Progress& m_progress;
    // A dry run's changed lines of the file being surveyed: the core tells of them before it
    // tells of the file, which may still turn out to be no text.
    std::string m_changedLines;
};

}  // namespace vostrane::cli
