#include "variants.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vostrane/rewriter.h"
#include "floor_rewrite.h"
#include "generated_tree.h"
#include "process_memory.h"
#include "timing.h"

namespace bench {
namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Depth first over every regular file whose name ends in ".url", with one path buffer for the
// whole walk.
template <typename OnFile>
void WalkShortcuts(std::string& path, OnFile& onFile) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return;
    const std::size_t folderLength = path.size();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        path.append("/").append(name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::lstat(path.c_str(), &status) == 0)
                type = S_ISDIR(status.st_mode)   ? DT_DIR
                       : S_ISREG(status.st_mode) ? DT_REG
                                                 : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            WalkShortcuts(path, onFile);
        else if (type == DT_REG && EndsWith(name, ".url"))
            onFile(path);
        path.resize(folderLength);
    }
    ::closedir(folder);
}

// Opens the file with `flags` and reads it whole: the open descriptor, or -1.
int OpenAndRead(const char* path, int flags, std::string& bytes, mode_t& mode) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return -1;
    }
    mode = status.st_mode & 07777;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, &bytes[filled], bytes.size() - filled);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return fd;
}

bool ReadAll(const char* path, std::string& bytes) {
    mode_t mode;
    const int fd = OpenAndRead(path, 0, bytes, mode);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool ReplaceWith(const std::string& path, std::string& temporary, const std::string& bytes) {
    temporary.assign(path).append(".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (::close(fd) == 0 && written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// The same with what the core keeps beyond it, in the fewest calls: the copy has no name until
// it is whole (O_TMPFILE, named by its descriptor, or through /proc where the kernel refuses
// that), it takes the file's permission bits (given at its creation; fchmod only where the umask
// takes some away) and the file's extended attributes, where ACLs live (the generated files have
// none: one that has some counts as a failure here). The benchmark runs as the trees' owner, so
// no fchown is needed. Takes `original` and closes it before the move, as the core does.
bool ReplaceKeepingWhatTheCoreKeeps(const std::string& path, int original, mode_t mode,
                                    std::string& temporary, const std::string& bytes) {
    static const mode_t umaskNow = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }();
    temporary.assign(path).append(".tmp");
    const std::string folder = path.substr(0, path.rfind('/'));
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
    const bool attributesNone = fd >= 0 && ::flistxattr(original, nullptr, 0) == 0;
    ::close(original);
    if (fd < 0) return false;
    auto name = [&] {
        if (::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0) return true;
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        return errno == ENOENT &&
               ::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    const bool done =
        attributesNone &&
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ((mode & umaskNow) == 0 || ::fchmod(fd, mode) == 0) && name();
    if (::close(fd) == 0 && done && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (done) ::unlink(temporary.c_str());
    return false;
}

// Wall and CPU time of `work`, as every variant but sed is timed.
template <class Work>
void TimeInto(WorkReport& report, Work&& work) {
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    work();
    report.seconds = SecondsSince(start);
    report.cpuSeconds = CpuSeconds() - cpuStart;
}

enum class Outcome { Untouched, Changed, Failed };

// Walks the tree below `root`, timed, and counts what `handle` did with each shortcut file.
template <class Handle>
WorkReport TimedWalk(const std::string& root, Handle handle) {
    WorkReport report;
    report.files = report.changed = report.failures = 0;
    std::string path = root;
    auto onFile = [&](const std::string& file) {
        ++report.files;
        switch (handle(file)) {
        case Outcome::Untouched: break;
        case Outcome::Changed: ++report.changed; break;
        case Outcome::Failed: ++report.failures; break;
        }
    };
    TimeInto(report, [&] { WalkShortcuts(path, onFile); });
    return report;
}

}  // namespace

WorkReport CoreRewriteAll(const std::string& root, vostrane::Direction direction) {
    vostrane::Rewriter rewriter;
    WorkReport report;
    vostrane::BatchTotals totals;
    TimeInto(report, [&] { totals = rewriter.RewriteFolder(root, direction); });
    report.failures = totals.failed;
    report.changed = totals.changed;
    return report;
}

WorkReport FloorConvertAll(const std::string& root, const std::string& suffix) {
    std::string original, rewritten, temporary;
    return TimedWalk(root, [&](const std::string& file) {
        if (!ReadAll(file.c_str(), original)) return Outcome::Failed;
        if (!FloorConvertText(original, suffix, rewritten) || rewritten == original)
            return Outcome::Untouched;
        return ReplaceWith(file, temporary, rewritten) ? Outcome::Changed : Outcome::Failed;
    });
}

WorkReport GuardedFloorConvertAll(const std::string& root, const std::string& suffix) {
    std::string original, rewritten, temporary;
    return TimedWalk(root, [&](const std::string& file) {
        // Never blocking on a FIFO, never following a link, as the core.
        mode_t mode;
        const int fd = OpenAndRead(file.c_str(), O_NONBLOCK | O_NOFOLLOW, original, mode);
        if (fd < 0) return Outcome::Failed;
        if (!FloorConvertText(original, suffix, rewritten) || rewritten == original) {
            ::close(fd);
            return Outcome::Untouched;
        }
        return ReplaceKeepingWhatTheCoreKeeps(file, fd, mode, temporary, rewritten)
                   ? Outcome::Changed
                   : Outcome::Failed;
    });
}

WorkReport WalkAndReadAll(const std::string& root) {
    std::string bytes;
    return TimedWalk(root, [&](const std::string& file) {
        return ReadAll(file.c_str(), bytes) ? Outcome::Untouched : Outcome::Failed;
    });
}

WorkReport SedConvertAll(const std::string& root, const std::string& suffix) {
    std::string escaped;
    for (char c : suffix) {
        if (c == '.') escaped += '\\';
        escaped += c;
    }
    // CR LF line ends (a missing last one added), and the suffix right behind host and port of
    // each "URL=" line that lacks it, "ms-help" lines aside.
    const std::string lineEnds = "s/\\r\\?$/\\r/";
    const std::string addresses =
        "/URL=/{/ms-help/b;/" + escaped + "/b;s,//[^/?#\\r]*,&" + suffix + ",}";
    const char* const arguments[] = {
        "find", root.c_str(), "-type",          "f",  "-name",           "*.url", "-exec", "sed",
        "-i",   "-e",         lineEnds.c_str(), "-e", addresses.c_str(), "-e",    "$a\\",  "{}",
        "+",    nullptr};
    WorkReport report;
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("LC_ALL", "C", 1);
        ::execvp(arguments[0], const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (pid > 0 && ::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    report.seconds = SecondsSince(start);
    report.failures = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    report.peakKiB = usage.ru_maxrss;
    // find's own time and that of the sed processes it waited for.
    report.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return report;
}

const char* RunnerName(Runner runner) {
    switch (runner) {
    case Runner::CoreConvert: return "convert";
    case Runner::CoreRevert: return "revert";
    case Runner::Floor: return "floor";
    case Runner::WalkAndRead: return "read";
    case Runner::Sed: return "sed";
    case Runner::GuardedFloor: return "guarded";
    }
    return "";
}

bool RunNamed(const std::string& name, const std::string& root, WorkReport& report) {
    const std::string& suffix = fixtures::kNetworkSuffix;
    for (Runner runner : {Runner::CoreConvert, Runner::CoreRevert, Runner::Floor, Runner::Sed,
                          Runner::WalkAndRead, Runner::GuardedFloor}) {
        if (name != RunnerName(runner)) continue;
        switch (runner) {
        case Runner::CoreConvert:
            report = CoreRewriteAll(root, vostrane::Direction::Convert);
            break;
        case Runner::CoreRevert: report = CoreRewriteAll(root, vostrane::Direction::Revert); break;
        case Runner::Floor: report = FloorConvertAll(root, suffix); break;
        case Runner::WalkAndRead: report = WalkAndReadAll(root); break;
        case Runner::Sed: report = SedConvertAll(root, suffix); break;
        case Runner::GuardedFloor: report = GuardedFloorConvertAll(root, suffix); break;
        }
        // The peak resident memory of this process so far: it starts from a fresh program
        // image, so unlike the rusage its parent gets, it does not include the pages of the
        // parent it was forked from. sed's peak is its own processes', taken from their rusage.
        if (runner != Runner::Sed) report.peakKiB = StatusKiB("VmHWM:");
        return true;
    }
    return false;
}

std::string FormatReport(const WorkReport& report) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "seconds=%.9f cpu=%.6f files=%ld changed=%ld failures=%ld peak=%ld\n",
                  report.seconds, report.cpuSeconds, report.files, report.changed, report.failures,
                  report.peakKiB);
    return line;
}

bool ParseReport(const std::string& line, WorkReport& report) {
    return std::sscanf(line.c_str(),
                       "seconds=%lf cpu=%lf files=%ld changed=%ld failures=%ld peak=%ld",
                       &report.seconds, &report.cpuSeconds, &report.files, &report.changed,
                       &report.failures, &report.peakKiB) == 6;
}

}  // namespace bench
