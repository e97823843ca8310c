#pragma once
// Runs vostrane-cli of this build the way a script runs it, and looks at what it leaves behind,
// natively and from a Windows program under Wine alike.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "tree_check.h"

// What the program wrote is UTF-8 with '\n' line ends: under Wine the session's console code
// page is 932, and the C runtime of a Windows program writes "\r\n".
using CliRun = ChildOutcome;

// `arguments` as the programs hold paths (UTF-8 on Windows, which the child gets in UTF-16).
CliRun RunCli(const std::vector<std::string>& arguments);
// This build's program, for a test to copy elsewhere; and a copy of
// it run there.
std::string CliProgram();
CliRun RunCliAt(const std::string& program, const std::vector<std::string>& arguments);
#ifndef _WIN32
// The same as the user nobody, through setpriv, for the permission checks that root passes.
CliRun RunCliAsNobody(const std::vector<std::string>& arguments);
#endif

// A path as the program shows and reports it: as it is, UTF-8 on Windows, bytes on POSIX.
std::string Shown(const std::string& path);

// The lines of what the program wrote, without their ends.
std::vector<std::string> Lines(const std::string& text);
// The objects of a report, one per line.
std::vector<nlohmann::json> ReportObjects(const std::string& report);

// All that a run which must not touch a file could change about it.
struct FileStamp {
    std::string bytes;
    fixtures::Stamp stamp;
    bool operator==(const FileStamp& other) const {
        return bytes == other.bytes && stamp == other.stamp;
    }
};
FileStamp StampOf(const std::string& path);
