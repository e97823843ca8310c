#pragma once
// Runs vostrane-cli of this build the way a script runs it, and looks at what it leaves behind,
// natively and from a Windows program under Wine alike.
#include <cstdint>
#include <string>
#include <vector>

struct CliRun {
    int status = -1;  // the exit status
    // What it wrote, in UTF-8 with '\n' line ends: under Wine the session's console code page
    // is 932, and the C runtime of a Windows program writes '\r\n'.
    std::string out;
    std::string err;
};

// `arguments` in the file system's bytes (the ANSI code page on Windows).
CliRun RunCli(const std::vector<std::string>& arguments);

// A path in the file system's bytes as the program shows and reports it: UTF-8 text.
std::string Shown(const std::string& path);

// All that a run which must not touch a file could change about it.
struct FileStamp {
    std::string bytes;
    std::uint64_t id = 0;        // inode, or volume file index
    std::uint64_t modified = 0;  // nanoseconds, or FILETIME ticks
    bool operator==(const FileStamp& other) const {
        return bytes == other.bytes && id == other.id && modified == other.modified;
    }
};
FileStamp StampOf(const std::string& path);
