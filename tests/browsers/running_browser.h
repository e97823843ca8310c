#pragma once
// Holds a User Data folder as a running Chromium-family browser does, as far as anyone can tell
// from outside: on Windows its `lockfile` open for writing, shared for reading only; elsewhere
// `SingletonLock` naming this computer and a live process (this one).
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

class RunningBrowser {
public:
    // `userData`: the folder's full path.
    explicit RunningBrowser(const std::string& userData) {
#ifdef _WIN32
        m_lock = ::CreateFileA((userData + "\\lockfile").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        EXPECT_NE(m_lock, INVALID_HANDLE_VALUE);
#else
        m_link = userData + "/SingletonLock";
        EXPECT_EQ(
            ::symlink((HostName() + "-" + std::to_string(::getpid())).c_str(), m_link.c_str()), 0);
#endif
    }
    RunningBrowser(const RunningBrowser&) = delete;
    RunningBrowser& operator=(const RunningBrowser&) = delete;
    ~RunningBrowser() {
#ifdef _WIN32
        ::CloseHandle(m_lock);
#else
        ::unlink(m_link.c_str());
#endif
    }

#ifndef _WIN32
    static std::string HostName() {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return host;
    }
#endif

private:
#ifdef _WIN32
    HANDLE m_lock;
#else
    std::string m_link;
#endif
};
