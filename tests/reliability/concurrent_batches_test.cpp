// Two batches over one tree at once (a second start of the program, the console program at
// logon while the window is open): they take turns folder by folder, so neither sees the other's
// temporary copies, and each file ends as the batch that reached it last says. And batches where the
// unnamed copy is named another way: in a system without /proc, and under a kernel that refuses
// to name it by its descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "generated_tree.h"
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

#include "vostrane/rewriter.h"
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
    return "[InternetShortcut]\r\nURL=http://host" + std::to_string(i) + fixtures::kNetworkSuffix +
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

struct Overlap {
    const char* name;
    std::vector<std::string> verbs;
    bool secondThroughLink;  // the second batch reaches the tree through a linked folder
};
void PrintTo(const Overlap& overlap, std::ostream* out) { *out << overlap.name; }

class ConcurrentBatches : public testing::TestWithParam<Overlap> {};

TEST_P(ConcurrentBatches, EachFileEndsAsTheLastBatchToReachItSays) {
    TestTree tree;
    MakeTree(tree);
    const std::vector<std::string>& verbs = GetParam().verbs;
    std::string secondPath = tree.Path("favorites");
    std::vector<std::string> expectedFiles = {"first", "second"};
    if (GetParam().secondThroughLink) {
        if (!tree.Link("favorites", "alias", true)) GTEST_SKIP() << "no links here";
        secondPath = tree.Path("alias");
        expectedFiles.push_back("alias");
    }
    {
        ChildProcess first(ProgramBeside("vostrane_batch_child"),
                           {verbs[0], tree.Path("favorites"), "8388608", tree.Path("first")});
        ChildProcess second(ProgramBeside("vostrane_batch_child"),
                            {verbs[1], secondPath, "8388608", tree.Path("second")});
        ASSERT_EQ(first.Wait(), 0);
        ASSERT_EQ(second.Wait(), 0);
    }
    const BatchResult first = ReadResult(tree.Path("first"));
    const BatchResult second = ReadResult(tree.Path("second"));
    EXPECT_EQ(first.failures, 0);
    EXPECT_EQ(second.failures, 0);

    for (int i = 0; i < kFiles; ++i) expectedFiles.push_back("favorites/" + Name(i));
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(tree.Files(), expectedFiles);  // no temporary copy left anywhere

    // Each file was rewritten by one batch at a time, so it ends as the batch that reached it
    // last says, and each batch counted what it changed. Same verbs: every file changed once.
    // Opposite verbs: the convert changed every file (a revert before it found nothing to take
    // out), and the revert changed exactly the files that end plain.
    int plain = 0;
    int wrong = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string bytes = tree.Read("favorites/" + Name(i));
        plain += bytes == Plain(i);
        wrong += bytes != Plain(i) && bytes != Converted(i);
    }
    EXPECT_EQ(wrong, 0);
    if (verbs[0] == verbs[1]) {
        EXPECT_EQ(first.rewritten + second.rewritten, kFiles);
        EXPECT_EQ(plain, 0);
    } else {
        const BatchResult& convert = verbs[0] == "convert" ? first : second;
        const BatchResult& revert = verbs[0] == "convert" ? second : first;
        EXPECT_EQ(convert.rewritten, kFiles);
        EXPECT_EQ(revert.rewritten, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ConcurrentBatches,
    testing::Values(Overlap{"ConvertConvert", {"convert", "convert"}, false},
                    Overlap{"ConvertRevert", {"convert", "revert"}, false},
                    Overlap{"RevertConvert", {"revert", "convert"}, false},
                    Overlap{"ConvertConvertThroughALink", {"convert", "convert"}, true},
                    Overlap{"ConvertRevertThroughALink", {"convert", "revert"}, true}),
    [](const testing::TestParamInfo<Overlap>& info) { return std::string(info.param.name); });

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
        vostrane::Rewriter rewriter;
        const vostrane::BatchTotals totals =
            rewriter.RewriteFolder(tree.Path("favorites"), vostrane::Direction::Convert);
        ::_exit(totals.failed == 0 && totals.changed == 20 ? 0 : 4);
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
