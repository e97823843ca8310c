#include "report_tables.h"

#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "generated_tree.h"
#include "timing.h"

namespace bench {
namespace {

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FileSystemName(const std::string& path) {
    struct statfs status {};
    if (::statfs(path.c_str(), &status) != 0) return "unknown";
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlayfs";
    default: return Format("type %.0f", static_cast<double>(status.f_type));
    }
}

// The median over the rounds of `variant`'s time divided by `against`'s in the same round: runs
// close in time share the machine's load, so this ratio drifts less than the ratio of the two
// medians. Wall time by default; CPU time shows what a variant itself does, without the waits
// for the disk and for other processes that the machine's load puts into wall time.
double PairedRatio(const SizeResult& result, const Variant& variant, const Variant& against,
                   double Sample::*time = &Sample::seconds) {
    const std::vector<Sample>& samples = result.Of(variant);
    const std::vector<Sample>& yardstick = result.Of(against);
    std::vector<double> ratios;
    for (std::size_t round = 0; round < samples.size(); ++round)
        ratios.push_back(samples[round].*time / yardstick[round].*time);
    return Summarise(ratios).median;
}

}  // namespace

long SizeResult::PeakKiB(const Variant& variant) const {
    long peak = 0;
    for (const Sample& sample : Of(variant)) peak = std::max(peak, sample.peakKiB);
    return peak;
}

std::string Grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

double MiB(long kib) { return kib / 1024.0; }

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintPreamble(const std::string& work, const Rounds& rounds) {
    struct utsname machine {};
    ::uname(&machine);
    std::printf(
        "# Vostrane benchmark\n\n"
        "- Machine: %s %s %s, %ld CPUs, load average at start %s\n"
        "- Trees in %s (%s); page cache warm: each run gets a fresh copy made just before "
        "it (and written back to disk), nothing is dropped\n"
        "- Seed %llu, %zu interleaved runs per variant and size; suffix \"%s\"\n"
        "- Each run in a child process of its own, timed there around the walk ((e): from "
        "starting find to its end); peak memory is the child's own (VmHWM; for (e) the "
        "largest of find and sed)\n"
        "- × floor (d) and the targets: the median over the rounds of the ratio of two "
        "runs of the same round; CPU × floor (d) the same for the child's user and system "
        "time ((e): find's and its sed processes')\n\n",
        machine.sysname, machine.release, machine.machine, ::sysconf(_SC_NPROCESSORS_ONLN),
        LoadAverage().c_str(), work.c_str(), FileSystemName(work).c_str(),
        static_cast<unsigned long long>(rounds.seed), rounds.repeat,
        fixtures::kNetworkSuffix.c_str());
    std::fflush(stdout);
}

void PrintSizeTable(const SizeResult& result) {
    std::printf(
        "| Variant | Median (s) | Min–max (s) | µs per file | Files per s | × floor (d) "
        "| Peak memory (MiB) | CPU × floor (d) |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Variant& variant : kVariants) {
        if (!result.Ran(variant)) continue;
        std::vector<double> seconds;
        for (const Sample& sample : result.Of(variant)) seconds.push_back(sample.seconds);
        const Spread s = Summarise(seconds);
        std::printf("| (%c) %s | %.3f | %.3f–%.3f | %.1f | %s | %.2f | %.2f | %.2f |\n",
                    variant.key, variant.name, s.median, s.min, s.max,
                    s.median * 1e6 / result.shortcuts,
                    Grouped(static_cast<std::size_t>(result.shortcuts / s.median)).c_str(),
                    PairedRatio(result, variant, kFloor), MiB(result.PeakKiB(variant)),
                    PairedRatio(result, variant, kFloor, &Sample::cpuSeconds));
    }
    std::printf("\n");
}

void PrintTargets(const std::vector<SizeResult>& results) {
    std::printf("## Targets\n\n| Target |");
    for (const SizeResult& r : results) std::printf(" %s files |", Grouped(r.shortcuts).c_str());
    std::printf(" Met |\n|---|");
    for (std::size_t i = 0; i < results.size(); ++i) std::printf("--:|");
    std::printf(":-:|\n");

    const SizeResult& first = results.front();
    auto ratioRow = [&](const char* label, const Variant& variant, const Variant& against,
                        double limit) {
        if (!first.Ran(variant) || !first.Ran(against)) return;
        std::printf("| %s |", label);
        bool met = true;
        for (const SizeResult& r : results) {
            const double ratio = PairedRatio(r, variant, against);
            met = met && ratio <= limit;
            std::printf(" %.2f× |", ratio);
        }
        std::printf(" %s |\n", met ? "yes" : "no");
    };
    ratioRow("(a) within 1.10× of the floor (d)", kConvert, kFloor, 1.10);
    ratioRow("(b) within 1.10× of the floor (d)", kRevert, kFloor, 1.10);
    ratioRow("(a) ahead of sed (e): (a) ÷ (e) below 1", kConvert, kSed, 1.0);
    ratioRow("(b) ahead of sed (e): (b) ÷ (e) below 1", kRevert, kSed, 1.0);
    ratioRow("(c) within 1.5× of walking and reading (f)", kReconvert, kWalkAndRead, 1.5);
    ratioRow("(a) within 1.10× of the floor keeping what the core keeps (g)", kConvert,
             kGuardedFloor, 1.10);
    ratioRow("(b) within 1.10× of the floor keeping what the core keeps (g)", kRevert,
             kGuardedFloor, 1.10);

    for (const Variant* variant : {&kConvert, &kRevert, &kReconvert}) {
        if (!first.Ran(*variant)) continue;
        std::printf("| peak memory of (%c) flat within 1 MiB |", variant->key);
        long low = std::numeric_limits<long>::max(), high = 0;
        for (const SizeResult& r : results) {
            low = std::min(low, r.PeakKiB(*variant));
            high = std::max(high, r.PeakKiB(*variant));
            std::printf(" %.2f MiB |", MiB(r.PeakKiB(*variant)));
        }
        std::printf(" %s |\n", high - low <= 1024 ? "yes" : "no");
    }
    std::printf("\n");
}

}  // namespace bench
