#pragma once
// The chosen variants, round after round, on a generated tree of one size.
#include <cstddef>
#include <string>
#include <vector>

#include "command_line.h"
#include "report_tables.h"
#include "run_log.h"

namespace bench {

// Writes the tree of `size` shortcut files below `work`, runs each of `chosen` on a fresh copy
// of it in each of the rounds, and prints the size's table. False when a result was wrong.
bool MeasureSize(const Rounds& rounds, const std::vector<const Variant*>& chosen, std::size_t size,
                 const std::string& work, RunLog& log, SizeResult& result);

}  // namespace bench
