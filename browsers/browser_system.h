#pragma once
// What the bookmark stores need of the system beyond the core's file-system seam: whether a
// browser holds its data folder, when a file was last written, setting a file aside, and where
// the current user's browsers keep their data. One side for Win32 (UTF-8 paths, through the wide
// calls) and one for POSIX.
#include <cstdint>
#include <string>
#include <vector>

namespace vostrane::browsers::system {

// Whether a Chromium-family browser has the User Data folder open: on Windows its `lockfile`
// cannot be opened for writing; on POSIX `SingletonLock` names a live process of this computer,
// or another computer (whose processes cannot be asked). A browser kept in the background
// holds it too.
bool ChromiumHoldsUserData(const std::string& userDataFolder);

// Whether Firefox has the profile folder open: on Windows its `parent.lock` is held; on POSIX
// the `.parentlock` lock is held, or the `lock` link names a live process of this computer, or
// another computer (whose processes cannot be asked).
bool FirefoxHoldsProfile(const std::string& profileFolder);

// When the file at `path` was last written, in ticks of kTicksPerSecond; false when it cannot
// be told.
extern const std::int64_t kTicksPerSecond;
bool LastWritten(const std::string& path, std::int64_t& ticks);

// Moves the file at `from` to `to` in the same folder, in place of whatever stands there.
bool MoveReplacing(const std::string& from, const std::string& to);

// The path of the running program; empty when the system does not tell.
std::string ProgramPath();

// A folder of this program's own, made anew under the system's temporary folder, that only the
// user who runs the program may open; removed, with the files named in it, when it ends.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // False when none could be made.
    bool Make();
    const std::string& Path() const { return m_path; }
    // Copies the file at `from` to `name` in the folder, made there anew; false when it cannot.
    // Whatever is named so, or by `Forget`, is removed with the folder.
    bool CopyIn(const std::string& from, const std::string& name);
    // A file that another (a library) may make in the folder, to be removed with it.
    void Forget(const std::string& name) { m_names.push_back(name); }

private:
    std::string m_path;
    std::vector<std::string> m_names;
};

// The User Data folders of the current user's Edge, Chrome and Chromium, each channel, whether
// or not they exist.
std::vector<std::string> ChromiumUserDataPlaces();

// The folders where the current user's Firefox keeps its `profiles.ini`, whether or not they
// exist: the desktop build's, and on Windows each Microsoft Store build's, on Linux also the
// newer place under the XDG configuration folder.
std::vector<std::string> FirefoxDataPlaces();

}  // namespace vostrane::browsers::system
