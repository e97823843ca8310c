#pragma once
// Timing a run and summarising the times of repeated runs.
#include <chrono>
#include <utility>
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

// Wall and CPU seconds of one variant's rounds, for the benchmarks that time their work in their
// own process.
struct Times {
    std::vector<double> wall, cpu;

    template <class Job>
    void Add(Job&& job);
};

// A Markdown table of each variant's median wall and CPU time in milliseconds, each against the
// first variant's: the floor.
void PrintAgainstFloor(const std::vector<std::pair<const char*, const Times*>>& variants);

// User and system time this process has used so far: on a busy machine the wall clock measures
// the other processes too.
double CpuSeconds();

template <class Job>
void Times::Add(Job&& job) {
    const Clock::time_point start = Clock::now();
    const double cpuStart = CpuSeconds();
    job();
    wall.push_back(SecondsSince(start));
    cpu.push_back(CpuSeconds() - cpuStart);
}

}  // namespace bench
