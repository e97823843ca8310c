#pragma once
// Runs the command over every argument: one worker per core, each argument walked whole by one
// worker with a rewriter of its own, and everything it gives written out in the arguments'
// order as soon as the arguments before it are done.
#include <vector>

#include "options.h"
#include "report.h"
#include "targets.h"

namespace vostrane::cli {

// Returns kAllDone, or kSomeFilesFailed. `report` is null when none was asked for.
// Each target's stores are worked on once it is done, with those its walk found among them.
int RunBatch(const Options& options, std::vector<Target>& targets, report::File* report);

}  // namespace vostrane::cli
