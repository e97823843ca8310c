#pragma once
// Holds a Firefox profile as a running Firefox does, as far as anyone can tell from outside: on
// Windows its `parent.lock` open and shared with no one; elsewhere a write lock on `.parentlock`
// held by another process (a process never sees its own locks).
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class RunningFirefox {
public:
    // `profile`: the folder's full path.
    explicit RunningFirefox(const std::string& profile) {
#ifdef _WIN32
        m_lock = ::CreateFileA((profile + "\\parent.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        EXPECT_NE(m_lock, INVALID_HANDLE_VALUE);
#else
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int file = ::open((profile + "/.parentlock").c_str(), O_RDWR | O_CREAT, 0644);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = ::fcntl(file, F_SETLK, &lock) == 0 ? 'y' : 'n';
            ::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 'n';
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
#endif
    }
    RunningFirefox(const RunningFirefox&) = delete;
    RunningFirefox& operator=(const RunningFirefox&) = delete;
    ~RunningFirefox() {
#ifdef _WIN32
        ::CloseHandle(m_lock);
#else
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_lock;
#else
    pid_t m_pid;
#endif
};
