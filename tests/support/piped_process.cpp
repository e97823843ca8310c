/*
 * Runs a child process and talks with it over two pipes, one to its standard input and one from
 * its standard output, while its standard error stays that of this process. The constructor
 * creates the pipes, gives the child its ends and closes its own copies of them, so that the end
 * of either side is seen by the other. After that the caller alternates Send and Receive, or
 * closes the input and collects the rest with ReceiveToEnd. The calls block, so both sides must
 * agree on who writes and who reads next.
 */
#include "piped_process.h"

#include <stdexcept>

#include "child_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

#ifdef _WIN32
namespace {

void Close(void*& handle) {
    if (handle) ::CloseHandle(handle);
    handle = nullptr;
}

// The exit code by which Wait recognises a child ended by the destructor, and reports -1.
constexpr UINT kKilled = 0xDEAD;

}  // namespace

PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // CreatePipe makes both ends of a pipe inheritable with this; the parent's ends lose it again
    // below. A child holding a copy of its own input's write end would never see that input end.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!::CreatePipe(&childInput, &m_input, &inherited, 0)) throw std::runtime_error("no pipe");
    if (!::CreatePipe(&m_output, &childOutput, &inherited, 0)) {
        ::CloseHandle(childInput);
        Close(m_input);
        throw std::runtime_error("no pipe");
    }
    // Only the child's ends go to the child.
    ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = CommandLineOf(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process) != FALSE;
    // Saved before the CloseHandle calls, which could overwrite it.
    const DWORD error = ::GetLastError();
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    if (!started) {
        Close(m_input);
        Close(m_output);
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) +
                                 ")");
    }
    ::CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_running = true;
}

// Closing the input tells a child that reads to the end that it may finish. It gets ten seconds
// for that and is then terminated, so that the Wait below returns.
PipedProcess::~PipedProcess() {
    CloseInput();
    if (m_running && ::WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
        ::TerminateProcess(m_process, kKilled);
    Wait();
    Close(m_output);
    Close(m_process);
}

// Loops until all bytes are written, as one write may take fewer. False means the input is closed
// or the child no longer reads; part of the bytes may have been sent by then.
bool PipedProcess::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!m_input ||
            !::WriteFile(m_input, bytes.data() + done, DWORD(bytes.size() - done), &wrote, nullptr))
            return false;
        done += wrote;
    }
    return true;
}

void PipedProcess::CloseInput() { Close(m_input); }

// Waits for exactly size bytes. When the stream ends earlier the answer is false, and bytes still
// has the full length, with zeros after what arrived.
bool PipedProcess::Receive(std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(m_output, &bytes[done], DWORD(size - done), &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// Returns once the last write end of the pipe is closed, normally at the child's exit, so a child
// that waits for more input needs CloseInput first.
std::string PipedProcess::ReceiveToEnd() {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(m_output, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

// Leaves the input open: a child that reads to the end of its input does not finish until
// CloseInput is called.
int PipedProcess::Wait() {
    if (!m_running) return m_exitCode;
    ::WaitForSingleObject(m_process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    m_running = false;
    m_exitCode = code == kKilled ? -1 : int(code);
    return m_exitCode;
}
#else
PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int input[2], output[2];
    // Close-on-exec keeps all four descriptors out of the child; only the dup2 copies on its
    // standard input and output remain.
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("no pipe");
    }
    std::vector<char*> argv = ArgvOf(program, arguments);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int error =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    // Checked after the child's ends are closed, so only the two kept ends are left to close; the
    // destructor will not run after a throw.
    if (error != 0) {
        ::close(m_input);
        ::close(m_output);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
    // A child that stops reading is a failed Send, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    m_running = true;
}

PipedProcess::~PipedProcess() {
    CloseInput();
    if (m_running) {
        for (int waited = 0; waited < 1000 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++waited)
            ::usleep(10000);
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    ::close(m_output);
}

bool PipedProcess::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_input, bytes.data() + done, bytes.size() - done);
        // An interrupted write has sent nothing and is repeated; other errors, such as a closed
        // pipe, end in false.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

void PipedProcess::CloseInput() {
    if (m_input >= 0) ::close(m_input);
    // The -1 prevents a second close, which could hit an unrelated file that has since been given
    // the same number. A later Send of any bytes then fails.
    m_input = -1;
}

bool PipedProcess::Receive(std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_output, &bytes[done], size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    return true;
}

std::string PipedProcess::ReceiveToEnd() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the stream; a read error also ends here, with what had arrived so
        // far.
        if (got <= 0) return bytes;
        bytes.append(buffer, std::size_t(got));
    }
}

int PipedProcess::Wait() {
    if (!m_running) return m_exitCode;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_running = false;
    // A child ended by a signal has no exit code and gives -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}
#endif
