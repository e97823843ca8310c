// POSIX side of what the bookmark stores need of the system.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "browser_system.h"
#include "vostrane/os/path.h"

namespace vostrane::browsers::system {

using fs::Join;

namespace {

bool IsLiveProcess(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Whether `address` is one that this computer's name resolves to, as Firefox finds the address
// it names itself by: a process it names elsewhere cannot be asked whether it lives.
bool IsOwnAddress(const std::string& address) {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
    bool own = false;
    for (const addrinfo* at = found; at && !own; at = at->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes =
            at->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(at->ai_addr)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<sockaddr_in6*>(at->ai_addr)->sin6_addr);
        own = (at->ai_family == AF_INET || at->ai_family == AF_INET6) &&
              ::inet_ntop(at->ai_family, bytes, text, sizeof text) && address == text;
    }
    ::freeaddrinfo(found);
    return own;
}

// Where the browser's data lies under the user's configuration folder: $XDG_CONFIG_HOME, or
// ~/.config. Empty when there is none.
std::string ConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return Join(home, ".config");
    return {};
}

}  // namespace

const std::int64_t kTicksPerSecond = 1000000000;

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && length < ssize_t(sizeof path) ? std::string(path, std::size_t(length))
                                                       : std::string();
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
    return IsLiveProcess(pid);
}

bool FirefoxHoldsProfile(const std::string& profileFolder) {
    // Firefox holds a write lock on `.parentlock` as long as it runs; the lock goes with it.
    const int lockFile =
        ::open(Join(profileFolder, ".parentlock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lockFile < 0 && errno != ENOENT) return true;
    if (lockFile >= 0) {
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool asked = ::fcntl(lockFile, F_GETLK, &probe) == 0;
        ::close(lockFile);
        if (!asked || probe.l_type != F_UNLCK) return true;
    }
    // Where locks do not work (some network file systems) the link `lock`, "<address>:+<pid>",
    // is the lock; Firefox leaves it behind when it ends. One that names another computer's
    // address may be held there, on a profile share, as Chromium's SingletonLock naming another
    // computer may.
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(Join(profileFolder, "lock").c_str(), target, sizeof target - 1);
    if (length < 0) return errno != ENOENT && errno != EINVAL;
    const std::string owner(target, static_cast<std::size_t>(length));
    const std::size_t colon = owner.rfind(':');
    if (colon == std::string::npos || !IsOwnAddress(owner.substr(0, colon))) return true;
    const char* pid = owner.c_str() + colon + 1;
    if (*pid == '+') ++pid;
    char* end = nullptr;
    const long number = std::strtol(pid, &end, 10);
    return *end != '\0' || number <= 0 || IsLiveProcess(number);
}

PrivateFolder::~PrivateFolder() {
    if (m_path.empty()) return;
    for (const std::string& name : m_names) ::unlink(Join(m_path, name).c_str());
    ::rmdir(m_path.c_str());
}

bool PrivateFolder::Make() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = Join(base && base[0] == '/' ? base : "/tmp", "vostrane-XXXXXX");
    // Made with the owner's permissions only, in one step.
    if (!::mkdtemp(&pattern[0])) return false;
    m_path = std::move(pattern);
    return true;
}

bool PrivateFolder::CopyIn(const std::string& from, const std::string& name) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    m_names.push_back(name);
    const int out = ::open(Join(m_path, name).c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = out >= 0;
    char buffer[1 << 16];
    for (ssize_t got; copied && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            copied = errno == EINTR;
            continue;
        }
        for (ssize_t at = 0; copied && at < got;) {
            const ssize_t put = ::write(out, buffer + at, static_cast<std::size_t>(got - at));
            if (put < 0 && errno == EINTR) continue;
            copied = put > 0;
            at += put > 0 ? put : 0;
        }
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0) copied = false;
    return copied;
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
    const std::string config = ConfigFolder();
    if (config.empty()) return {};
    std::vector<std::string> places;
    for (const char* browser :
         {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev", "google-chrome",
          "google-chrome-beta", "google-chrome-unstable", "chromium"})
        places.push_back(Join(config, browser));
    return places;
}

std::vector<std::string> FirefoxDataPlaces() {
    std::vector<std::string> places;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        places.push_back(Join(Join(home, ".mozilla"), "firefox"));
    if (const std::string config = ConfigFolder(); !config.empty())
        places.push_back(Join(Join(config, "mozilla"), "firefox"));
    return places;
}

}  // namespace vostrane::browsers::system
