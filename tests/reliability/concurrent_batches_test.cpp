// Two batches over one tree at once (a second start of the program, the console program at
// logon while the window is open): the second waits for the first, so neither sees the other's
// temporary copies, and the tree ends as the batch that finished last says. And batches where the
// unnamed copy is named another way: in a system without /proc, and under a kernel that refuses
// to name it by its descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "network_suffix.h"
#include "test_tree.h"

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstddef>

#include "favorites_rewriter.h"
#endif

namespace {

constexpr int kFiles = 3000;

std::string Name(int i) {
    return "f" + std::to_string(i / 100) + "/s" + std::to_string(i) + ".url";
}
std::string Plain(int i) {
    return "[InternetShortcut]\r\nURL=http://host" + std::to_string(i) + "/p\r\n";
}
std::string Converted(int i) {
    return "[InternetShortcut]\r\nURL=http://host" + std::to_string(i) + g_strNetworkSuffix +
           "/p\r\n";
}

void MakeTree(TestTree& tree) {
    tree.MakeFolder("favorites");
    for (int folder = 0; folder < kFiles / 100; ++folder)
        tree.MakeFolder("favorites/f" + std::to_string(folder));
    for (int i = 0; i < kFiles; ++i) tree.Write("favorites/" + Name(i), Plain(i));
}

struct BatchResult {
    int rewritten = -1;
    int failures = -1;
};

BatchResult ReadResult(const std::string& path) {
    BatchResult result;
    std::ifstream(path) >> result.rewritten >> result.failures;
    return result;
}

class ConcurrentBatches : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ConcurrentBatches, SecondWaitsAndTheLastToFinishDecides) {
    TestTree tree;
    MakeTree(tree);
    const std::vector<std::string>& verbs = GetParam();
    {
        ChildProcess first("vostrane_batch_child",
                           {verbs[0], tree.Path("favorites"), "8388608", tree.Path("first")});
        ChildProcess second("vostrane_batch_child",
                            {verbs[1], tree.Path("favorites"), "8388608", tree.Path("second")});
        ASSERT_EQ(first.Wait(), 0);
        ASSERT_EQ(second.Wait(), 0);
    }
    const BatchResult first = ReadResult(tree.Path("first"));
    const BatchResult second = ReadResult(tree.Path("second"));
    EXPECT_EQ(first.failures, 0);
    EXPECT_EQ(second.failures, 0);

    // One ran on the tree as made, the other on what the first left: only the last one to
    // change the files can have changed all of them.
    std::vector<std::string> expectedFiles = {"first", "second"};
    for (int i = 0; i < kFiles; ++i) expectedFiles.push_back("favorites/" + Name(i));
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(tree.Files(), expectedFiles);  // no temporary copy left anywhere

    // Same verbs: the first to run changes every file, the second none. Opposite verbs: a
    // revert that ran first found nothing to take out; one that ran last took out everything.
    bool endsConverted = verbs[0] == "convert";
    if (verbs[0] == verbs[1]) {
        EXPECT_EQ(first.rewritten + second.rewritten, kFiles);
        EXPECT_TRUE(first.rewritten == 0 || second.rewritten == 0);
    } else {
        const BatchResult& convert = verbs[0] == "convert" ? first : second;
        const BatchResult& revert = verbs[0] == "convert" ? second : first;
        EXPECT_EQ(convert.rewritten, kFiles);
        EXPECT_TRUE(revert.rewritten == 0 || revert.rewritten == kFiles);
        endsConverted = revert.rewritten == 0;
    }
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i)
        wrong += tree.Read("favorites/" + Name(i)) != (endsConverted ? Converted(i) : Plain(i));
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, ConcurrentBatches,
                         testing::Values(std::vector<std::string>{"convert", "convert"},
                                         std::vector<std::string>{"convert", "revert"},
                                         std::vector<std::string>{"revert", "convert"}));

#ifndef _WIN32
// A batch in a mount namespace of its own whose /proc is an empty folder.
TEST(NoProc, BatchStillRewritesThroughANamedCopy) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads its settings and threads from /proc";
#endif
    if (std::system("unshare --mount --map-root-user true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    TestTree tree;
    tree.MakeFolder("favorites");
    for (int i = 0; i < 20; ++i) tree.Write("favorites/s" + std::to_string(i) + ".url", Plain(i));
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(length, 0);
    std::string child(self, static_cast<std::size_t>(length));
    child = child.substr(0, child.rfind('/') + 1) + "vostrane_batch_child";
    const std::string command =
        "unshare --mount --map-root-user sh -c 'mount -t tmpfs none /proc && "
        "test ! -e /proc/self && exec \"" +
        child + "\" convert \"" + tree.Path("favorites") + "\" 8388608 \"" + tree.Path("result") +
        "\"'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const BatchResult result = ReadResult(tree.Path("result"));
    EXPECT_EQ(result.rewritten, 20);
    EXPECT_EQ(result.failures, 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(tree.Read("favorites/s" + std::to_string(i) + ".url"), Converted(i));
}
#endif

#ifdef __linux__
// Makes every later linkat that names a file by its descriptor fail as kernels before 6.10 make it
// fail for a caller without CAP_DAC_READ_SEARCH.
bool RefuseNamingByDescriptor() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(OlderKernel, BatchNamesTheCopyThroughProc) {
    TestTree tree;
    tree.MakeFolder("favorites");
    for (int i = 0; i < 20; ++i) tree.Write("favorites/s" + std::to_string(i) + ".url", Plain(i));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A fresh batch in a process of its own, which has not yet learnt what the kernel allows.
        if (!RefuseNamingByDescriptor()) ::_exit(3);
        CFavoritesRewriter rewriter;
        const int failures = rewriter.ProcessFolder(tree.Path("favorites"), true);
        ::_exit(failures == 0 && rewriter.m_nRewritten == 20 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filter can be set here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> expectedFiles;
    for (int i = 0; i < 20; ++i) {
        expectedFiles.push_back("favorites/s" + std::to_string(i) + ".url");
        EXPECT_EQ(tree.Read(expectedFiles.back()), Converted(i));
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(tree.Files(), expectedFiles);
}
#endif

}  // namespace
