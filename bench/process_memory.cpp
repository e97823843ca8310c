#include "process_memory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

}  // namespace bench
