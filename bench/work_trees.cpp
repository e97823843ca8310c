/*
 * Makes, copies and deletes whole directory trees by running `rm` and `cp` as child processes, and
 * turns a nonzero exit status into an exception carrying the tool's output.
 */
#include "work_trees.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "child_process.h"

namespace bench {
namespace {

void RunTool(const std::vector<std::string>& commandLine) {
    const ChildOutcome tool =
        RunToEnd(commandLine.front(), {commandLine.begin() + 1, commandLine.end()});
    if (tool.status != 0)
        throw std::runtime_error(commandLine.front() + " failed: " + tool.out + tool.err);
}

}  // namespace

void RemoveTree(const std::string& path) { RunTool({"rm", "-rf", path}); }

void CopyTree(const std::string& from, const std::string& to) {
    // Were `to` still there, `cp -a` would put the copy inside it instead of at it.
    RemoveTree(to);
    RunTool({"cp", "-a", from, to});
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void WriteTree(const fixtures::GeneratedTree& tree, const std::string& root, fixtures::Form form) {
    // mkdir fails on an existing path, which enforces the header's precondition.
    if (::mkdir(root.c_str(), 0755) != 0) throw std::runtime_error("cannot create " + root);
    tree.Write(root, form);
}

}  // namespace bench
