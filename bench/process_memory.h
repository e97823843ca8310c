#pragma once
// The memory this process holds, as Linux tells it in /proc/self/status.

namespace bench {

// The line `key` (such as "VmHWM:") of /proc/self/status, in KiB; -1 where it has none.
long StatusKiB(const char* key);

}  // namespace bench
