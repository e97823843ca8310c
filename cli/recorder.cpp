/*
 * Turns the events of one walk into console, error and report text and into counts, all gathered
 * in the TargetOutput it holds by reference. In a dry run a file's changed lines come first and
 * wait in m_changedLines until ShortcutRewritten puts them under the path or drops them. A refused
 * folder goes through the same handlers as a file.
 */
#include "recorder.h"

#include "messages.h"
#include "vostrane/network_suffix.h"
#include "platform.h"
#include "progress.h"
#include "report.h"

namespace vostrane::cli {

Recorder::Recorder(const Options& options, const std::string& target, TargetOutput& output,
                   Progress& progress)
    : m_options(options),
      m_listsFiles(!options.quiet && (options.dryRun || options.command == Command::Status)),
      m_reports(!options.reportPath.empty()),
      m_target(target),
      m_output(output),
      m_progress(progress) {}

void Recorder::FolderEntered(const vostrane::fs::Folder& folder) {
    m_progress.FolderEntered(folder.Path());
}

void Recorder::LineChanged(std::string_view line, std::uint64_t editAt) {
    if (!m_listsFiles) return;
    std::string edited;
    // The edit is made on the line's own bytes, before the conversion to UTF-8, which can shift
    // positions after a non-ASCII character.
    vostrane::AppendEdited(line, 0, true, editAt, m_options.direction, vostrane::g_strNetworkSuffix,
                           edited);
    m_changedLines += messages::DryRunChangeLines(platform::FromShortcutText(line),
                                                  platform::FromShortcutText(edited)) +
                      "\n";
}

void Recorder::ShortcutRewritten(const std::string& path, const vostrane::RewriteResult& result) {
    m_progress.FileDone();
    ++m_output.tally.files[result.outcome];
    const bool listed = m_listsFiles && result.outcome == vostrane::RewriteOutcome::Changed;
    const bool failed = result.outcome == vostrane::RewriteOutcome::Failed;
    if (listed || failed || m_reports) {
        const std::string& name = path;
        if (listed) m_output.console += name + "\n" + m_changedLines;
        if (failed)
            m_output.errors +=
                messages::FailureLine(m_options.command, name, result.failure) + "\n";
        if (m_reports) m_output.report += report::FileLine(m_target, name, result);
    }
    // Cleared whatever the outcome, or the lines of a file that was not listed would appear under
    // the next one.
    m_changedLines.clear();
}

void Recorder::ShortcutProbed(const std::string& path, const vostrane::ProbeResult& result) {
    m_progress.FileDone();
    ++m_output.tally.files[result.state];
    const bool failed = result.state == vostrane::ShortcutState::Unreadable;
    // The tally is already updated here, so a quiet run without a report still counts this file.
    if (!m_listsFiles && !failed && !m_reports) return;
    const std::string& name = path;
    if (m_listsFiles) m_output.console += messages::StatusLine(result.state, name) + "\n";
    if (failed)
        m_output.errors += messages::FailureLine(m_options.command, name, result.failure) + "\n";
    if (m_reports) m_output.report += report::FileLine(m_target, name, result);
}

void Recorder::FolderRefused(const std::string& folder, vostrane::Reason failure) {
    if (m_options.command == Command::Status) {
        vostrane::ProbeResult refused;
        // Only the failure is set: the state stays at ProbeResult's default, which decides how the
        // refusal is counted and worded.
        refused.failure = failure;
        ShortcutProbed(folder, refused);
    } else {
        ShortcutRewritten(folder, {vostrane::RewriteOutcome::Failed, failure});
    }
}

}  // namespace vostrane::cli
