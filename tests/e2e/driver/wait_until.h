#pragma once
// The driver's one way of waiting. The program runs in a process of its own, so there is
// nothing to wait on but the state of its windows and files: poll it.
#include <windows.h>

#include <chrono>

namespace e2e {

// Polls `ready` every millisecond until it holds or `timeoutMs` has passed; whether it held.
template <typename Predicate>
bool WaitUntil(DWORD timeoutMs, Predicate ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(1);
    }
}

}  // namespace e2e
