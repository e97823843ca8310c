#pragma once
// Arguments that name a browser's bookmarks rather than shortcut files, the browsers that
// --browsers adds, the profiles a walk finds, and their work on a worker.
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "recorder.h"
#include "targets.h"

namespace vostrane::cli {

class Progress;

// When `path` names browser data by its content (a User Data folder, a profile folder, a
// bookmarks file), fills in `target`'s stores and answers true. A file named as a shortcut is
// one, whatever it holds. A folder that is a link, and the links a browser's data folder lists
// as profiles, are followed only when `followLinks`.
bool ResolveBrowserTarget(const std::string& path, bool followLinks, Target& target);

// One target for each place where a browser of the current user keeps its profiles.
void AddBrowserTargets(std::vector<Target>& targets);

// Rewrites or probes every one of `stores`, found for the argument `target`, recording what each
// bookmark and store gives.
void ProcessStores(const Options& options, const std::string& target,
                   const vostrane::browsers::Stores& stores, TargetOutput& output,
                   Progress& progress);

// Passes everything a FOLDER's walk tells on to `recorder`, and finds the browser profiles the
// walk passes on a profile share: their bookmarks follow the shortcut files.
class StoreDiscovery : public vostrane::WalkObserver {
public:
    explicit StoreDiscovery(vostrane::WalkObserver& recorder) : m_recorder(recorder) {}

    void FolderEntered(const vostrane::fs::Folder& folder) override;
    void LineChanged(std::string_view line, std::uint64_t editAt) override;
    void ShortcutRewritten(const std::string& path, const vostrane::RewriteResult& result) override;
    void ShortcutProbed(const std::string& path, const vostrane::ProbeResult& result) override;
    void FolderRefused(const std::string& folder, vostrane::Reason failure) override;

    // The argument's one list of stores, once its walk is over: `given` (those its path names
    // itself), less any in a folder the walk has named with its reason (a link it did not
    // follow), then each profile the walk found that none of them is.
    vostrane::browsers::Stores AllStores(vostrane::browsers::Stores given);

private:
    vostrane::WalkObserver& m_recorder;
    vostrane::browsers::Stores m_found;
    std::set<std::string> m_refused;
};

}  // namespace vostrane::cli
