#pragma once
// One shortcut file of many megabytes: what the variants that read it whole hold in memory.
#include <cstddef>
#include <string>

namespace bench {

// Times the core both ways, the floor, and walking and reading, once each on one shortcut file
// of `megabytes` MB below `work`, and prints their table. False when a result was wrong.
bool MeasureHugeFile(std::size_t megabytes, const std::string& work);

}  // namespace bench
