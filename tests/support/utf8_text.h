#pragma once
// The tests hold paths and arguments in UTF-8, as the programs do; the wide Win32 calls they go
// through want them in UTF-16.
#include <windows.h>

#include <string>

inline std::wstring FromUtf8(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &wide[0], length);
    return wide;
}

inline std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string bytes(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &bytes[0], length, nullptr,
                          nullptr);
    return bytes;
}
