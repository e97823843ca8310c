// A folder swapped for a link to somewhere else while a batch walks the tree, as a user who owns
// the folder can do at any moment to an administrator's run: whatever the timing, nothing outside
// the folder given is read through or written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "generated_tree.h"
#include "vostrane/rewriter.h"
#include "test_tree.h"

namespace {

constexpr int kFiles = 20;
constexpr int kRounds = 300;

std::string Name(int i) { return "s" + std::to_string(i) + ".url"; }
std::string Plain(int i) {
    return "[InternetShortcut]\r\nURL=http://h" + std::to_string(i) + "/\r\n";
}

TEST(SwappedFolder, NothingOutsideTheTreeChangesWhileItsFolderIsSwappedForALink) {
    TestTree tree;
    tree.MakeFolder("outside");
    tree.MakeFolder("fav");
    tree.MakeFolder("fav/sub");
    // The same names on both sides: a walk that opened the swapped path would find them.
    for (int i = 0; i < kFiles; ++i) {
        tree.Write("outside/" + Name(i), Plain(i));
        tree.Write("fav/sub/" + Name(i), Plain(i));
    }
    const std::string sub = tree.Path("fav/sub");
    const std::string aside = tree.Path("fav/sub-aside");
    const std::string outside = tree.Path("outside");

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (::rename(sub.c_str(), aside.c_str()) != 0) continue;
            if (::symlink(outside.c_str(), sub.c_str()) == 0) {
                ++swaps;
                ::unlink(sub.c_str());
            }
            ::rename(aside.c_str(), sub.c_str());
        }
    });
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        vostrane::Rewriter rewriter;
        rewriter.SetLinksOut(vostrane::LinksOut::Refuse);
        const auto direction =
            round % 2 ? vostrane::Direction::Revert : vostrane::Direction::Convert;
        refused += rewriter.RewriteFolder(tree.Path("fav"), direction).failed;
    }
    stop = true;
    swapper.join();
    ASSERT_GT(swaps, 0);

    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(tree.Read("outside/" + Name(i)), Plain(i)) << i;
    std::printf("%d swaps, %d of %d walks met the link\n", swaps.load(), refused, kRounds);
}

}  // namespace
#endif
