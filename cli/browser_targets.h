#pragma once
// Arguments that name a browser's bookmarks rather than shortcut files, the browsers that
// --browsers adds, and their work on a worker.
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
// A store in `named` (a profile folder a walk has named already, as a link it did not follow)
// is not named a second time.
void ProcessStores(const Options& options, const std::string& target,
                   const vostrane::browsers::Stores& stores, TargetOutput& output,
                   Progress& progress, const std::set<std::string>& named = {});

// Records a FOLDER's walk as Recorder does, and notes the browser profiles the walk passes on a
// profile share: their bookmarks follow the shortcut files.
class WalkRecorder : public Recorder {
public:
    using Recorder::Recorder;
    void FolderEntered(const vostrane::fs::Folder& folder) override;
    void FolderRefused(const std::string& folder, vostrane::Reason failure) override;
    // Those the walk found, without any that `given` holds already.
    vostrane::browsers::Stores StoresFound(const vostrane::browsers::Stores& given);
    // The folders the walk has named with their reason (a link it did not follow, say).
    const std::set<std::string>& FoldersRefused() const { return m_refused; }

private:
    vostrane::browsers::Stores m_stores;
    std::set<std::string> m_refused;
};

}  // namespace vostrane::cli
