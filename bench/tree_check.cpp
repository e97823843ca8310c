#include "tree_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace bench {
namespace {

constexpr std::size_t kProblemsShown = 5;

// Calls `onEntry(relative path, status)` for every entry below `root`, folders before their
// contents.
void ForEachEntry(const std::string& root, const std::string& relative,
                  const std::function<void(const std::string&, const struct stat&)>& onEntry) {
    const std::string folderPath = relative.empty() ? root : root + "/" + relative;
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder) return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        if (::lstat((root + "/" + path).c_str(), &status) != 0) continue;
        onEntry(path, status);
        if (S_ISDIR(status.st_mode)) ForEachEntry(root, path, onEntry);
    }
    ::closedir(folder);
}

bool ReadFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return got == 0;
}

void Note(std::vector<std::string>& problems, std::size_t& count, const std::string& problem) {
    if (++count <= kProblemsShown) problems.push_back(problem);
}

void NoteTotal(std::vector<std::string>& problems, std::size_t count) {
    if (count > kProblemsShown)
        problems.push_back("... " + std::to_string(count) + " problems in all");
}

}  // namespace

std::vector<std::string> CheckTree(const std::string& root, const fixtures::FavoritesTree& tree,
                                   fixtures::Form form) {
    std::vector<std::string> problems;
    std::size_t count = 0;

    std::vector<std::string> onDisk;
    ForEachEntry(root, "", [&](const std::string& path, const struct stat& status) {
        if (!S_ISDIR(status.st_mode)) onDisk.push_back(path);
    });
    std::vector<std::string> generated;
    for (const fixtures::TreeEntry& entry : tree.Entries()) generated.push_back(entry.relativePath);
    std::sort(onDisk.begin(), onDisk.end());
    std::sort(generated.begin(), generated.end());
    std::vector<std::string> difference;
    std::set_difference(onDisk.begin(), onDisk.end(), generated.begin(), generated.end(),
                        std::back_inserter(difference));
    for (const std::string& path : difference) Note(problems, count, "left over: " + path);
    difference.clear();
    std::set_difference(generated.begin(), generated.end(), onDisk.begin(), onDisk.end(),
                        std::back_inserter(difference));
    for (const std::string& path : difference) Note(problems, count, "missing: " + path);

    std::string bytes;
    for (const fixtures::TreeEntry& entry : tree.Entries()) {
        if (ReadFile(root + "/" + entry.relativePath, bytes) &&
            bytes != tree.FormsOf(entry).In(form))
            Note(problems, count, "wrong bytes: " + entry.relativePath);
    }
    NoteTotal(problems, count);
    return problems;
}

std::map<std::string, Stamp> TakeStamps(const std::string& root) {
    std::map<std::string, Stamp> stamps;
    ForEachEntry(root, "", [&](const std::string& path, const struct stat& status) {
        stamps[path] = {status.st_ino, status.st_mtim};
    });
    return stamps;
}

std::vector<std::string> CompareStamps(const std::map<std::string, Stamp>& before,
                                       const std::map<std::string, Stamp>& after) {
    std::vector<std::string> problems;
    std::size_t count = 0;
    for (const auto& [path, stamp] : before) {
        const auto found = after.find(path);
        if (found == after.end()) {
            Note(problems, count, "gone: " + path);
        } else if (found->second.inode != stamp.inode ||
                   found->second.modified.tv_sec != stamp.modified.tv_sec ||
                   found->second.modified.tv_nsec != stamp.modified.tv_nsec) {
            Note(problems, count, "written: " + path);
        }
    }
    if (after.size() != before.size()) Note(problems, count, "entries added");
    NoteTotal(problems, count);
    return problems;
}

std::vector<std::string> CheckRepeatedBlocks(const std::string& path, const std::string& block,
                                             std::size_t blockCount) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {"cannot open " + path};
    std::string chunk(block.size(), '\0');
    std::size_t matching = 0;
    for (;;) {
        std::size_t filled = 0;
        ssize_t got = 1;
        while (filled < chunk.size() &&
               (got = ::read(fd, &chunk[filled], chunk.size() - filled)) > 0)
            filled += static_cast<std::size_t>(got);
        if (filled == 0 || filled != chunk.size() || chunk != block) {
            ::close(fd);
            if (filled == 0 && matching == blockCount) return {};
            return {"wrong bytes in block " + std::to_string(matching) + " of " + path};
        }
        ++matching;
    }
}

}  // namespace bench
