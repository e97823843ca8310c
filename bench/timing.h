#pragma once
// Timing a run and summarising the times of repeated runs.
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
    double median, min, max;
};

// `values` must not be empty.
Spread Summarise(std::vector<double> values);

// User and system time this process has used so far: on a busy machine the wall clock measures
// the other processes too.
double CpuSeconds();

}  // namespace bench
