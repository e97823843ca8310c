#pragma once
// What the Windows side of the seam shares between its parts.
#include <windows.h>

#include <cstdint>
#include <string>

#include "vostrane/os/folder.h"

namespace vostrane::fs {

// ReadFile and WriteFile take at most this many bytes at a time.
constexpr DWORD kLargestTransfer = 0x40000000u;

inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

inline std::uint64_t Combine(DWORD high, DWORD low) {
    return static_cast<std::uint64_t>(high) << 32 | low;
}

inline FolderId IdOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return FolderId{information.dwVolumeSerialNumber,
                    Combine(information.nFileIndexHigh, information.nFileIndexLow)};
}

inline OpenStatus OpenStatusOfError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenStatus::Gone
                                                                          : OpenStatus::Unreadable;
}

}  // namespace vostrane::fs
