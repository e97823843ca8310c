#pragma once
// Arguments that name a browser's bookmarks rather than shortcut files, the browsers that
// --browsers adds, and their work on a worker.
#include <string>
#include <vector>

#include "options.h"
#include "recorder.h"
#include "targets.h"

class Progress;

// When `path` names browser data by its content (a User Data folder, a profile folder, a
// bookmarks file), fills in `target`'s stores and answers true. A file named as a shortcut is
// one, whatever it holds.
bool ResolveBrowserTarget(const std::string& path, Target& target);

// One target for each place where a browser of the current user keeps its profiles.
void AddBrowserTargets(std::vector<Target>& targets);

// Rewrites or probes every store of `target`, recording what each bookmark and store gives.
void ProcessStores(const Options& options, const Target& target, TargetOutput& output,
                   Progress& progress);
