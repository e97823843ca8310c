#pragma once
// What the command line asks for.
#include <array>
#include <string>
#include <vector>

#include "vostrane/line_rules.h"

namespace vostrane::cli {

enum class Command { Convert, Revert, Status };
constexpr std::array<Command, 3> kAllCommands = {Command::Convert, Command::Revert,
                                                 Command::Status};

// The command's name on the command line and in the report.
inline const char* CommandName(Command command) {
    switch (command) {
    case Command::Convert: return "convert";
    case Command::Revert: return "revert";
    case Command::Status: return "status";
    }
    return "";
}

struct Options {
    Command command = Command::Convert;
    // Which way convert and revert edit addresses; a status edits nothing.
    vostrane::Direction direction = vostrane::Direction::Convert;
    bool dryRun = false;  // convert and revert only
    bool quiet = false;
    std::string reportPath;  // empty: no report
    unsigned jobs = 1;
    bool followLinks = false;        // enter linked folders that lead out of the folders given
    bool browsers = false;           // the current user's browsers' bookmarks too
    bool skipSynced = false;         // leave alone the stores whose bookmarks sync
    std::vector<std::string> paths;  // FOLDER and FILE arguments, in their order
};

}  // namespace vostrane::cli
