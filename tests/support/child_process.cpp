/*
 * Starts a program as a child process, waits for its end and hands back its exit code and, if
 * asked, its output. The Windows and POSIX halves supply the same set of helpers, and the shared
 * constructor, destructor and Wait are written against those. Captured output goes to temporary
 * files, not pipes, so a child can write any amount to either stream without this process reading
 * along. Child and parent share the position in those files, so the output is to be read after
 * Wait.
 */
#include "child_process.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "utf8_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;
#endif

namespace {

#ifdef _WIN32
// As the C runtime splits a command line: quotes around an argument with blanks or quotes,
// and a backslash doubled only where a quote follows it.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The backslashes held back are written once it is known what follows. Before a quote, n
        // of them become 2n + 1, the last one escaping the quote; before another character they
        // stay n.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// A file the child writes to and this process reads back; it goes when its handles close.
HANDLE CapturingFile() {
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    // GetTempFileNameW with 0 picks a free name and creates the file, which is why CREATE_ALWAYS
    // is used below: the file already exists.
    if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"out", 0, name))
        throw std::runtime_error("no temporary file for a child's output");
    // TRUE makes the handle inheritable; without it the child could not use it as its output.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file = ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a temporary file");
    return file;
}

// Gives an empty string when nothing was captured. The rewind is needed because the child's writes
// have moved the shared file position to the end.
std::string ReadBack(HANDLE file) {
    std::string bytes;
    if (!file) return bytes;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

// Clearing the handle makes a second call harmless.
void Close(void*& handle) {
    if (handle) ::CloseHandle(handle);
    handle = nullptr;
}

// The exit code TerminateProcess leaves, told apart from the child's own.
constexpr UINT kKilled = 0xDEAD;
#else
// The file has no name to clean up and disappears when closed. Close-on-exec keeps the original
// descriptor out of children; the copies Start makes with dup2 do not have that flag and stay
// open.
std::FILE* CapturingFile() {
    std::FILE* file = std::tmpfile();
    if (!file) throw std::runtime_error("no temporary file for a child's output");
    ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC);
    return file;
}

std::string ReadBack(std::FILE* file) {
    std::string bytes;
    if (!file) return bytes;
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    return bytes;
}

void Close(std::FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
}
#endif

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           Output output) {
    try {
        if (output == Output::Captured) {
            m_out = CapturingFile();
            m_err = CapturingFile();
        }
        Start(program, arguments);
    } catch (...) {
        Close(m_out);
        Close(m_err);
        throw;
    }
    m_running = true;
}

ChildProcess::~ChildProcess() {
    // Waiting after the kill matters on POSIX, where a child nobody waits for remains as a zombie.
    if (m_running) {
        Kill();
        Wait();
    }
#ifdef _WIN32
    Close(m_process);
#endif
    Close(m_out);
    Close(m_err);
}

int ChildProcess::Wait() {
    // A later call returns the stored code; the system gives out a POSIX child's status only once.
    if (!m_running) return m_exitCode;
    m_exitCode = AwaitExit();
    m_running = false;
    return m_exitCode;
}

#ifdef _WIN32
std::wstring CommandLineOf(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = Quoted(FromUtf8(program));
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(FromUtf8(argument));
    return commandLine;
}

void ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = CommandLineOf(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (m_out) {
        // This flag replaces all three standard handles at once, so the input is passed on
        // explicitly although only the outputs change.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = m_out;
        startup.hStdError = m_err;
    }
    PROCESS_INFORMATION process{};
    // Under a loaded machine Wine now and then fails a start that succeeds a moment later.
    bool started = false;
    DWORD error = 0;
    // Up to three attempts with 250 ms before the second and third; the error reported is that of
    // the last one.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(250);
        // CreateProcessW may write into the command line, hence the modifiable buffer. Handles are
        // inherited only when output is captured.
        started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, m_out != nullptr, 0,
                                   nullptr, nullptr, &startup, &process) != FALSE;
        if (!started) error = ::GetLastError();
    }
    if (!started)
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) +
                                 ")");
    ::CloseHandle(process.hThread);
    // Kept open until the destructor, since Kill and AwaitExit work through it.
    m_process = process.hProcess;
}

void ChildProcess::Kill() {
    if (m_running) ::TerminateProcess(m_process, kKilled);
}

int ChildProcess::AwaitExit() {
    ::WaitForSingleObject(m_process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    return code == kKilled ? -1 : static_cast<int>(code);
}
#else
std::vector<char*> ArgvOf(const std::string& program, const std::vector<std::string>& arguments) {
    // The casts only satisfy the parameter type of posix_spawn, which does not change the strings.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv = ArgvOf(program, arguments);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (m_out) {
        ::posix_spawn_file_actions_adddup2(&actions, ::fileno(m_out), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, ::fileno(m_err), STDERR_FILENO);
    }
    const int error =
        ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // The posix_spawn functions return the error number instead of setting errno.
    if (error != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
}

void ChildProcess::Kill() {
    if (m_running) ::kill(m_pid, SIGKILL);
}

int ChildProcess::AwaitExit() {
    int status = 0;
    struct rusage usage {};
    // A signal handled in this process can interrupt the wait, which is then simply repeated.
    // wait4 is used because it also reports this one child's resource usage.
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string ChildProcess::StandardOutput() const { return ReadBack(m_out); }

std::string ChildProcess::StandardError() const { return ReadBack(m_err); }

ChildOutcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments) {
    ChildProcess child(program, arguments, ChildProcess::Output::Captured);
    ChildOutcome outcome;
    // Must come before the two reads, which would otherwise see unfinished output.
    outcome.status = child.Wait();
    outcome.out = child.StandardOutput();
    outcome.err = child.StandardError();
    return outcome;
}

std::string ProgramBeside(const std::string& name) {
#ifdef _WIN32
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
#else
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    // readlink writes no terminating NUL, so the string is built from the length it returns.
    if (length <= 0) throw std::runtime_error("cannot find the running program's folder");
    std::string path(self, static_cast<std::size_t>(length));
    // Keeps the slash: /build/tests/run and the name helper give /build/tests/helper.
    return path.substr(0, path.rfind('/') + 1) + name;
#endif
}
