#pragma once
// A program run as a process of its own that this one talks to through pipes on its standard
// input and output, as a browser talks to its native messaging host: natively, and from a
// Windows program under Wine alike. Its standard error goes where this process's goes.
#include <cstddef>
#include <string>
#include <vector>

class PipedProcess {
public:
    // Starts `program` with `arguments`, in the file system's bytes (the ANSI code page on
    // Windows); throws when it cannot be started.
    PipedProcess(const std::string& program, const std::vector<std::string>& arguments);
    // A child still running has its input closed, then is killed if it has not ended.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // All of `bytes` to the child's input; false once the child no longer reads it.
    bool Send(const std::string& bytes);
    // Ends the child's input, as a browser closing the port does.
    void CloseInput();
    // Exactly `size` bytes of the child's output; false when it ended before them.
    bool Receive(std::size_t size, std::string& bytes);
    // Everything the child writes until it ends.
    std::string ReceiveToEnd();
    // Waits for the child's end; its exit code, or -1 when it did not exit by itself.
    int Wait();

private:
#ifdef _WIN32
    void* m_process = nullptr;
    void* m_input = nullptr;
    void* m_output = nullptr;
#else
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
#endif
    bool m_running = false;
    int m_exitCode = -1;
};
