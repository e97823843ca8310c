/*
 * Starts a helper program from the running program's own folder, ends it on demand and collects
 * its exit code, through Win32 calls or POSIX ones. The running flag goes up only after a
 * successful start and comes down in the wait, so a later kill does nothing and a repeated wait
 * returns the stored code.
 */
#include "child_process.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;
#endif

namespace {

std::string ProgramBeside(const std::string& name) {
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
#else
    char self[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0) throw std::runtime_error("cannot find the test program's folder");
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + name;
#endif
}

}  // namespace

#ifdef _WIN32
ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = ProgramBeside(name);
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + program);
    ::CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_running = true;
}

ChildProcess::~ChildProcess() {
    if (m_running) {
        Kill();
        Wait();
    }
    if (m_process) ::CloseHandle(m_process);
}

void ChildProcess::Kill() {
    // The exit code 0xDEAD marks a kill; Wait turns it into -1.
    if (m_running) ::TerminateProcess(m_process, 0xDEAD);
}

int ChildProcess::Wait() {
    if (!m_running) return m_exitCode;
    ::WaitForSingleObject(m_process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    m_running = false;
    m_exitCode = code == 0xDEAD ? -1 : static_cast<int>(code);
    return m_exitCode;
}
#else
ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string program = ProgramBeside(name);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, so anything but 0 is a failure.
    if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    m_running = true;
}

ChildProcess::~ChildProcess() {
    // Killing alone would leave a zombie; the wait reaps it.
    if (m_running) {
        Kill();
        Wait();
    }
}

void ChildProcess::Kill() {
    // Once Wait has reaped the child, the system may give its pid to another process, which the
    // flag keeps from being signalled.
    if (m_running) ::kill(m_pid, SIGKILL);
}

int ChildProcess::Wait() {
    if (!m_running) return m_exitCode;
    int status = 0;
    struct rusage usage {};
    // A signal handled here can interrupt the wait while the child still runs, so EINTR means wait
    // again.
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_running = false;
    m_peakKiB = usage.ru_maxrss;
    // An exit with 3 gives 3; an end by SIGKILL gives -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}
#endif
