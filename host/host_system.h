#pragma once
// What the host needs of the system: its own program's path, the user's folder for its
// reports, and the standard streams as bytes. One side for Win32, one for POSIX.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vostrane::host::system {

// The path of the running program; empty when the system does not tell.
std::string ProgramPath();

// Where the current user's reports go: on Windows `<local AppData>\Vostrane\reports`, on POSIX
// `$XDG_STATE_HOME/vostrane/reports` or `~/.local/state/vostrane/reports`. Empty when there is
// no such place.
std::string ReportFolder();

// Makes `folder` and the folders above it that are missing, for the current user only.
bool MakeFolders(const std::string& folder);

// The size of the file at `path`, or -1 when there is none.
std::int64_t FileSize(const std::string& path);

// Standard input and output as bytes: no line-end translation, and a closed output a failed
// write rather than a signal.
void UseBinaryStreams();

// Up to `size` bytes of standard input, as soon as any are there; 0 at its end or on an error.
std::size_t ReadInput(char* buffer, std::size_t size);

// All of `bytes` to standard output; false when it is closed.
bool WriteOutput(const std::string& bytes);

}  // namespace vostrane::host::system
