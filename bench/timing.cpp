#include "timing.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdio>

namespace bench {

Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void PrintAgainstFloor(const std::vector<std::pair<const char*, const Times*>>& variants) {
    std::printf("| variant | wall ms | x floor | CPU ms | x floor |\n|---|--:|--:|--:|--:|\n");
    const double floorWall = Summarise(variants.front().second->wall).median;
    const double floorCpu = Summarise(variants.front().second->cpu).median;
    for (const auto& [name, times] : variants) {
        const double wall = Summarise(times->wall).median;
        const double cpu = Summarise(times->cpu).median;
        std::printf("| %s | %.1f | %.2f | %.1f | %.2f |\n", name, wall * 1000, wall / floorWall,
                    cpu * 1000, cpu / floorCpu);
    }
}

#ifdef _WIN32
double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& time) {
        return static_cast<double>(static_cast<ULONGLONG>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7;
}
#else
double CpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif

}  // namespace bench
