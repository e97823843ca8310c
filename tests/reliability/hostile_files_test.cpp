// Files and folders that resist being rewritten: read-only, locked by another program, a
// temporary name already taken by a read-only file or a link, files that vanish while the walk
// runs, folders that cannot be listed or written. Each leaves every byte where it was and the
// walk going on to the next file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vostrane/rewriter.h"
#include "vostrane/os/folder_listing.h"
#include "generated_tree.h"
#include "test_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const std::string kPlain = "[InternetShortcut]\nURL=http://h/\n";
std::string Converted() {
    return "[InternetShortcut]\r\nURL=http://h" + fixtures::kNetworkSuffix + "/\r\n";
}

#ifdef _WIN32
// A handle held open the way another program might hold it.
class HeldOpen {
public:
    HeldOpen(const std::string& path, DWORD access, DWORD sharing)
        : m_handle(
              ::CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() { ::CloseHandle(m_handle); }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
#endif

TEST(HostileFiles, EachStaysWholeAndTheWalkGoesOn) {
    TestTree tree;
    tree.MakeFolder("favorites");
    tree.Write("outside.txt", "must stay\n");
    for (const char* name : {"a.url", "read-only.url", "planted.url", "hard-link.url", "z.url"})
        tree.Write(std::string("favorites/") + name, kPlain);
    tree.SetReadOnly("favorites/read-only.url", true);
    // Leftovers at the temporary name: a read-only file, and a second name of a file elsewhere
    // that must not be written through.
    tree.Write("favorites/planted.url.tmp", "planted\r\n");
    tree.SetReadOnly("favorites/planted.url.tmp", true);
#ifdef _WIN32
    ASSERT_TRUE(::CreateHardLinkA(tree.Path("favorites/hard-link.url.tmp").c_str(),
                                  tree.Path("outside.txt").c_str(), nullptr));
    tree.Write("favorites/locked.url", kPlain);
    tree.Write("favorites/being-read.url", kPlain);
#else
    ASSERT_EQ(
        ::link(tree.Path("outside.txt").c_str(), tree.Path("favorites/hard-link.url.tmp").c_str()),
        0);
    tree.Write("outside-2.txt", "must stay too\n");
    tree.Write("favorites/symbolic-link.url", kPlain);
    ASSERT_EQ(::symlink(tree.Path("outside-2.txt").c_str(),
                        tree.Path("favorites/symbolic-link.url.tmp").c_str()),
              0);
#endif

    vostrane::Rewriter rewriter;
    vostrane::BatchTotals totals;
    {
#ifdef _WIN32
        // One program keeps everyone out; another reads and lets others read, but not delete.
        const HeldOpen locked(tree.Path("favorites/locked.url"), GENERIC_READ | GENERIC_WRITE, 0);
        const HeldOpen beingRead(tree.Path("favorites/being-read.url"), GENERIC_READ,
                                 FILE_SHARE_READ);
        ASSERT_TRUE(locked.IsOpen() && beingRead.IsOpen());
#endif
        totals = rewriter.RewriteFolder(tree.Path("favorites"), vostrane::Direction::Convert);
    }

    EXPECT_EQ(tree.Read("outside.txt"), "must stay\n");
    EXPECT_EQ(tree.Read("favorites/a.url"), Converted());
    EXPECT_EQ(tree.Read("favorites/z.url"), Converted());
    EXPECT_EQ(tree.Read("favorites/hard-link.url"), Converted());
    // Whatever stands at a copy's name stays, and the copy takes another; under the window's
    // test each is a shortcut of its own: a link one fails, the second name of a file elsewhere
    // is replaced by a file of its own, and the read-only one, whose lines all stay, is passed.
    EXPECT_EQ(tree.Read("favorites/planted.url"), Converted());
    EXPECT_EQ(tree.Read("favorites/planted.url.tmp"), "planted\r\n");
    EXPECT_EQ(tree.Read("favorites/hard-link.url.tmp"), "must stay\r\n");
#ifdef _WIN32
    // Windows will not replace a read-only file, nor touch a file that another program holds.
    for (const char* name : {"read-only.url", "locked.url", "being-read.url"})
        EXPECT_EQ(tree.Read(std::string("favorites/") + name), kPlain) << name;
    EXPECT_EQ(totals.failed, 3);
    EXPECT_EQ(totals.changed, 4);
    EXPECT_EQ(tree.Files(),
              (std::vector<std::string>{"favorites/a.url", "favorites/being-read.url",
                                        "favorites/hard-link.url", "favorites/hard-link.url.tmp",
                                        "favorites/locked.url", "favorites/planted.url",
                                        "favorites/planted.url.tmp", "favorites/read-only.url",
                                        "favorites/z.url", "outside.txt"}));
#else
    // A read-only shortcut stays as it is, whoever runs.
    EXPECT_EQ(tree.Read("outside-2.txt"), "must stay too\n");
    EXPECT_EQ(tree.Read("favorites/read-only.url"), kPlain);
    EXPECT_EQ(tree.Read("favorites/symbolic-link.url"), Converted());
    EXPECT_EQ(totals.failed, 2);
    EXPECT_EQ(totals.changed, 5);
    EXPECT_EQ(tree.Files(),
              (std::vector<std::string>{
                  "favorites/a.url", "favorites/hard-link.url", "favorites/hard-link.url.tmp",
                  "favorites/planted.url", "favorites/planted.url.tmp", "favorites/read-only.url",
                  "favorites/symbolic-link.url", "favorites/symbolic-link.url.tmp",
                  "favorites/z.url", "outside-2.txt", "outside.txt"}));
#endif
}

// A complete copy that a killed batch left cannot be told from a user's file of that name: it
// stays, and under the window's test is a shortcut of its own, already converted.
TEST(HostileFiles, LeftoverCopiesStayAndAreNoFailures) {
    TestTree tree;
    const std::string convertedCopy = Converted();
    const int pairs = 20;
    for (int i = 0; i < pairs; ++i) {
        const std::string name = "p" + std::to_string(i) + ".url";
        // Half of them in each creation order, for file systems that list in creation order.
        if (i % 2) tree.Write(name + ".tmp", convertedCopy);
        tree.Write(name, kPlain);
        if (!(i % 2)) tree.Write(name + ".tmp", convertedCopy);
    }

    vostrane::Rewriter rewriter;
    const vostrane::BatchTotals totals =
        rewriter.RewriteFolder(tree.Root(), vostrane::Direction::Convert);
    EXPECT_EQ(totals.failed, 0);
    EXPECT_EQ(totals.changed, pairs);
    const std::vector<std::string> files = tree.Files();
    EXPECT_EQ(files.size(), static_cast<std::size_t>(2 * pairs));
    for (const std::string& file : files) EXPECT_EQ(tree.Read(file), convertedCopy) << file;
}

#ifndef _WIN32
struct WalkCounts {
    int rewritten = -1;
    int failures = -1;
};

// Runs a convert of `folder` as an ordinary user, since root passes the permission checks that
// these cases rely on. Empty when no ordinary user can reach the folder.
std::optional<WalkCounts> ConvertAsOrdinaryUser(const std::string& folder,
                                                vostrane::RewritePolicy policy) {
    auto convert = [&folder, policy] {
        vostrane::Rewriter rewriter;
        rewriter.SetPolicy(policy);
        const vostrane::BatchTotals totals =
            rewriter.RewriteFolder(folder, vostrane::Direction::Convert);
        return WalkCounts{totals.changed, totals.failed};
    };
    if (::geteuid() != 0) return convert();
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0 ||
            ::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
            ::_exit(1);
        const WalkCounts counts = convert();
        ::_exit(::write(channel[1], &counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    ::close(channel[1]);
    WalkCounts counts;
    const bool reported = ::read(channel[0], &counts, sizeof counts) == sizeof counts;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!reported) return std::nullopt;
    return counts;
}

TEST(HostileFiles, UnreadableFilesAndFoldersThatCannotBeListedOrWritten) {
    TestTree tree;
    tree.MakeFolder("favorites");
    tree.MakeFolder("favorites/unlisted");
    tree.MakeFolder("favorites/unwritable");
    for (const char* name :
         {"a.url", "unreadable.url", "unlisted/b.url", "unwritable/c.url", "z.url"})
        tree.Write(std::string("favorites/") + name, kPlain);
    ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.Path("favorites").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(tree.Path("favorites/unreadable.url").c_str(), 0200), 0);
    ASSERT_EQ(::chmod(tree.Path("favorites/unlisted").c_str(), 0333), 0);
    ASSERT_EQ(::chmod(tree.Path("favorites/unwritable").c_str(), 0555), 0);

    const std::optional<WalkCounts> window =
        ConvertAsOrdinaryUser(tree.Path("favorites"), vostrane::RewritePolicy::Window);
    const std::optional<WalkCounts> console =
        ConvertAsOrdinaryUser(tree.Path("favorites"), vostrane::RewritePolicy::Console);
    ::chmod(tree.Path("favorites/unlisted").c_str(), 0755);
    ::chmod(tree.Path("favorites/unwritable").c_str(), 0755);
    ::chmod(tree.Path("favorites/unreadable.url").c_str(), 0644);
    if (!window || !console)
        GTEST_SKIP() << "no ordinary user can reach " << tree.Root() << " (set TMPDIR)";

    // Files that cannot be read or whose copy cannot be made count as failures; a folder that
    // cannot be listed is passed over without a word by the window, and counted by the console.
    EXPECT_EQ(window->rewritten, 2);
    EXPECT_EQ(window->failures, 2);
    EXPECT_EQ(console->rewritten, 0);  // the first run rewrote them
    EXPECT_EQ(console->failures, 3);
    EXPECT_EQ(tree.Read("favorites/a.url"), Converted());
    EXPECT_EQ(tree.Read("favorites/z.url"), Converted());
    for (const char* name : {"unreadable.url", "unlisted/b.url", "unwritable/c.url"})
        EXPECT_EQ(tree.Read(std::string("favorites/") + name), kPlain) << name;
    EXPECT_EQ(tree.Files().size(), 5u);
}
#endif

}  // namespace
