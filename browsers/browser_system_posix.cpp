// POSIX side of what the bookmark stores need of the system.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "browser_system.h"

namespace vostrane::browsers::system {

const std::int64_t kTicksPerSecond = 1000000000;

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == kSeparator ? folder + name
                                                         : folder + kSeparator + name;
}

bool ChromiumHoldsUserData(const std::string& userDataFolder) {
    // The browser makes the link atomically and names itself in it: "<host>-<pid>".
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(Join(userDataFolder, "SingletonLock").c_str(), target, sizeof target - 1);
    if (length < 0) return errno != ENOENT;
    const std::string owner(target, static_cast<std::size_t>(length));
    const std::size_t dash = owner.rfind('-');
    char host[HOST_NAME_MAX + 1] = {};
    if (dash == std::string::npos || ::gethostname(host, sizeof host - 1) != 0 ||
        owner.compare(0, dash, host) != 0)
        return true;
    char* end = nullptr;
    const long pid = std::strtol(owner.c_str() + dash + 1, &end, 10);
    if (*end != '\0' || pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool LastWritten(const std::string& path, std::int64_t& ticks) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    ticks = std::int64_t(status.st_mtim.tv_sec) * kTicksPerSecond + status.st_mtim.tv_nsec;
    return true;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> ChromiumUserDataPlaces() {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        config = Join(home, ".config");
    } else {
        return {};
    }
    std::vector<std::string> places;
    for (const char* browser :
         {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev", "google-chrome",
          "google-chrome-beta", "google-chrome-unstable", "chromium"})
        places.push_back(Join(config, browser));
    return places;
}

}  // namespace vostrane::browsers::system
