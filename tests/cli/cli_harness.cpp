#include "cli_harness.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "e2e_driver.h"
#include "wine.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
std::wstring FromAnsi(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), &wide[0], length);
    return wide;
}

// As the C runtime splits a command line: quotes around an argument with blanks or quotes,
// and a backslash doubled only where a quote follows it.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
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
    if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"cli", 0, name))
        throw std::runtime_error("no temporary file for the program's output");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file = ::CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a temporary file");
    return file;
}

std::string TextWritten(HANDLE file) {
    std::string bytes;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    std::string text;
    for (char c : e2e::Cp932ToUtf8(bytes))
        if (c != '\r') text += c;
    return text;
}
#endif

}  // namespace

#ifdef _WIN32
CliRun RunCli(const std::vector<std::string>& arguments) {
    const std::wstring program = e2e::WindowsPathOfBuildFile(VOSTRANE_CLI_PATH);
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(FromAnsi(argument));

    HANDLE out = CapturingFile();
    HANDLE err = CapturingFile();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under a loaded machine Wine now and then fails a start that succeeds a moment later.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(250);
        started = ::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &process) != FALSE;
        if (!started) error = ::GetLastError();
    }
    if (!started) {
        ::CloseHandle(out);
        ::CloseHandle(err);
        throw std::runtime_error("cannot start " + e2e::Utf8(program) + " (error " +
                                 std::to_string(error) + ")");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    CliRun run;
    run.status = int(exitCode);
    run.out = TextWritten(out);
    run.err = TextWritten(err);
    return run;
}

std::string Shown(const std::string& path) { return e2e::Cp932ToUtf8(path); }

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    stamp.bytes = ReadFile(path);
    HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known =
        file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!known) throw std::runtime_error("cannot look at " + path);
    stamp.id = std::uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    stamp.modified = std::uint64_t(information.ftLastWriteTime.dwHighDateTime) << 32 |
                     information.ftLastWriteTime.dwLowDateTime;
    return stamp;
}
#else
CliRun RunCli(const std::vector<std::string>& arguments) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) throw std::runtime_error("no temporary file for the program's output");
    std::vector<char*> argv{const_cast<char*>(VOSTRANE_CLI_PATH)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    auto textWritten = [](std::FILE* file) {
        std::string text;
        std::rewind(file);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        return text;
    };
    CliRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = textWritten(out);
    run.err = textWritten(err);
    return run;
}

std::string Shown(const std::string& path) { return path; }

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    stamp.bytes = ReadFile(path);
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot look at " + path);
    stamp.id = std::uint64_t(status.st_ino);
    stamp.modified =
        std::uint64_t(status.st_mtim.tv_sec) * 1000000000u + std::uint64_t(status.st_mtim.tv_nsec);
    return stamp;
}
#endif
