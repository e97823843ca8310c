#pragma once
// A program run as a process of its own, as the tests and benchmarks start their helpers, the
// console program and the tools they measure against: natively, and from a Windows program
// under Wine alike.
#include <cstdio>
#include <string>
#include <vector>

class ChildProcess {
public:
    enum class Output {
        Inherited,  // the child writes where this process writes
        Captured,   // each stream to a file of its own, read back once the child has ended
    };

    // Starts `program` with `arguments`, all in the file system's bytes (the ANSI code page on
    // Windows). A program named without a folder is looked up as a shell looks it up.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Output output = Output::Inherited);
    // A child still running is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the child at once, wherever it is (SIGKILL, TerminateProcess).
    void Kill();
    // Waits for the child's end; its exit code, or -1 when it was killed.
    int Wait();
    // After Wait: the most memory the child held at one time, in KiB (0 where unknown).
    long PeakMemoryKiB() const { return m_peakKiB; }
    // After Wait, with Output::Captured: what the child wrote, byte for byte.
    std::string StandardOutput() const;
    std::string StandardError() const;

private:
    // Start throws when the child cannot be started; AwaitExit answers as Wait.
    void Start(const std::string& program, const std::vector<std::string>& arguments);
    int AwaitExit();

    long m_peakKiB = 0;
#ifdef _WIN32
    void* m_process = nullptr;
    void* m_out = nullptr;
    void* m_err = nullptr;
#else
    int m_pid = -1;
    std::FILE* m_out = nullptr;
    std::FILE* m_err = nullptr;
#endif
    bool m_running = false;
    int m_exitCode = -1;
};

// A child run to its end with its output captured.
struct ChildOutcome {
    int status = -1;  // the exit code, or -1 when it did not exit by itself
    std::string out;
    std::string err;
};
ChildOutcome RunToEnd(const std::string& program, const std::vector<std::string>& arguments);

#ifdef _WIN32
// The command line that starts `program` with `arguments` (in the ANSI code page), each quoted
// as the C runtime splits it again.
std::wstring CommandLineOf(const std::string& program, const std::vector<std::string>& arguments);
#else
// The argument vector that starts `program` with `arguments`, ending in a null pointer as
// posix_spawn takes it; it points into the strings given, which must outlive it.
std::vector<char*> ArgvOf(const std::string& program, const std::vector<std::string>& arguments);
#endif

// The program `name` (without ".exe") in the folder of the program that is running.
std::string ProgramBeside(const std::string& name);
