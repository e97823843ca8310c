#pragma once
// The measured work of each variant that runs in a benchmark child process. Each returns what
// it did, timed from just before the walk starts to just after it ends.
#include <string>

#include "vostrane/line_rules.h"

namespace bench {

struct WorkReport {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the process(es) doing the work
    long files = -1;        // shortcut files seen, where the variant counts them
    long changed = -1;      // the core's counter, or the files the floor replaced
    long failures = -1;     // files the core could not rewrite
    long peakKiB = 0;       // the most memory the work held resident
};

// Through the core's batch entry point, as the program's two buttons call it.
WorkReport CoreRewriteAll(const std::string& root, vostrane::Direction direction);

// The least a convert of the tree must do: walk, read each shortcut file whole, rewrite it in
// memory and, when its bytes change, write a temporary copy in one write and rename it over the
// file.
WorkReport FloorConvertAll(const std::string& root, const std::string& suffix);

// The same, keeping what the core keeps beyond it, in the fewest calls: never blocking on a
// FIFO or following a link, no copy under the temporary name until it is whole, and the file's
// permission bits, ACL and extended attributes on the copy.
WorkReport GuardedFloorConvertAll(const std::string& root, const std::string& suffix);

// Walking the tree and reading every shortcut file whole, nothing else.
WorkReport WalkAndReadAll(const std::string& root);

// `find <root> -name '*.url' -exec sed -i ... {} +` with the sed program closest to the convert
// rule, in the C locale.
WorkReport SedConvertAll(const std::string& root, const std::string& suffix);

// The works above as vostrane_bench_child runs them, by the name on its command line.
enum class Runner { CoreConvert, CoreRevert, Floor, Sed, WalkAndRead, GuardedFloor };
const char* RunnerName(Runner runner);
// The work of the runner named `name` on the tree at `root`, with this process's peak memory
// (sed's: its own processes'); false when no runner has that name.
bool RunNamed(const std::string& name, const std::string& root, WorkReport& report);

// One line of text that the parent reads back from the child, and its inverse.
std::string FormatReport(const WorkReport& report);
bool ParseReport(const std::string& line, WorkReport& report);

}  // namespace bench
