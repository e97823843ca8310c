#pragma once
// A helper program of this suite, started beside the test program as a process of its own.
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts the program `name` (without ".exe") that lies in the test program's folder.
    ChildProcess(const std::string& name, const std::vector<std::string>& arguments);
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

private:
    long m_peakKiB = 0;
#ifdef _WIN32
    void* m_process = nullptr;
#else
    int m_pid = -1;
#endif
    bool m_running = false;
    int m_exitCode = -1;
};
