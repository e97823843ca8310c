/*
 * Answers the host's system needs with POSIX calls, reading the program's path from /proc. The
 * stream functions hide interrupted and partial transfers from their callers. UseBinaryStreams has
 * to run before the first write, or a closed output ends the process with SIGPIPE.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host_system.h"
#include "vostrane/os/path.h"

namespace vostrane::host::system {

std::string ProgramPath() {
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        // readlink cuts a long path without saying so and adds no terminator. A result that fills
        // the buffer may be cut, so it is read again into twice the space.
        if (std::size_t(length) < path.size()) return std::string(path.data(), std::size_t(length));
        path.resize(path.size() * 2);
    }
}

std::string ReportFolder() {
    std::string state;
    // A relative XDG_STATE_HOME counts as unset, and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        state = fs::Join(fs::Join(home, ".local"), "state");
    else
        return {};
    return fs::Join(fs::Join(state, "vostrane"), "reports");
}

bool MakeFolders(const std::string& folder) {
    struct stat facts;
    if (::stat(folder.c_str(), &facts) == 0) return S_ISDIR(facts.st_mode);
    const std::string parent = fs::Parent(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
    // Another process may have made the folder since the stat, so EEXIST is no failure.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::int64_t FileSize(const std::string& path) {
    struct stat facts;
    return ::stat(path.c_str(), &facts) == 0 ? std::int64_t(facts.st_size) : -1;
}

void UseBinaryStreams() { ::signal(SIGPIPE, SIG_IGN); }

std::size_t ReadInput(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return 0;
    }
}

bool WriteOutput(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        // A pipe may take only part of the bytes; the next write starts after them.
        done += std::size_t(wrote);
    }
    return true;
}

}  // namespace vostrane::host::system
