// Two batches over one tree at once (a second start of the program, the console program at
// logon while the window is open): the second waits for the first, so neither sees the other's
// temporary copies, and the tree ends as the batch that finished last says. And a batch in a
// system without /proc, where the unnamed copy cannot be given a name.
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

}  // namespace
