// A single shortcut file of hundreds of megabytes on one line: rewritten and probed in a few
// chunks' worth of memory, measured in a process of its own.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.h"
#include "generated_tree.h"
#include "vostrane/rewriter.h"
#include "test_tree.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;  // the sanitizer's own bookkeeping would dominate
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

// Compares a file with `head`, `fill` bytes of 'p' and `tail`, a block at a time.
bool FileHolds(const std::string& path, const std::string& head, std::size_t fill,
               const std::string& tail) {
    std::ifstream file(path, std::ios::binary);
    std::string block(head.size(), '\0');
    if (!file.read(&block[0], block.size()) || block != head) return false;
    block.assign(1 << 20, '\0');
    for (std::size_t left = fill; left > 0;) {
        const std::size_t part = std::min(left, block.size());
        if (!file.read(&block[0], part) || block.compare(0, part, std::string(part, 'p')) != 0)
            return false;
        left -= part;
    }
    block.assign(tail.size() + 1, '\0');
    file.read(&block[0], block.size());
    return file.gcount() == static_cast<std::streamsize>(tail.size()) &&
           block.compare(0, tail.size(), tail) == 0;
}

// VOSTRANE_HUGE_MB sets the size of the file (64 MB unless told).
TEST(HugeFile, OneLineShortcutIsRewrittenAndProbedInBoundedMemory) {
    const char* wanted = std::getenv("VOSTRANE_HUGE_MB");
    const std::size_t megabytes = wanted && *wanted ? std::strtoul(wanted, nullptr, 10) : 64;
    const std::size_t fill = megabytes << 20;
    const long boundKiB =
        40 << 10;  // about five chunks; reading the file whole takes twice its size

    TestTree tree;
    tree.MakeFolder("favorites");
    const std::string head = "[InternetShortcut]\r\nURL=http://huge.example";
    const std::string& S = fixtures::kNetworkSuffix;
    {
        std::ofstream file(tree.Path("favorites/huge.url"), std::ios::binary);
        file << head << '/';
        const std::string block(1 << 20, 'p');
        for (std::size_t i = 0; i < megabytes; ++i) file << block;
        file << "\nIconIndex=0\n";
    }
    const std::string path = tree.Path("favorites/huge.url");
    const std::string result = tree.Path("result.txt");
    const std::string chunk = std::to_string(vostrane::TextPipeline::kDefaultChunkSize);

    struct Step {
        const char* verb;
        std::string target;
        std::string expected;
    } steps[] = {
        {"probe", path, "0"},
        {"convert", tree.Path("favorites"), "1 0"},
        {"probe", path, "1"},
        {"revert", tree.Path("favorites"), "1 0"},
    };
    for (const Step& step : steps) {
        ChildProcess child(ProgramBeside("vostrane_batch_child"),
                           {step.verb, step.target, chunk, result});
        ASSERT_EQ(child.Wait(), 0) << step.verb;
        std::string answer;
        std::getline(std::ifstream(result), answer);
        EXPECT_EQ(answer, step.expected) << step.verb;
        std::printf("%s of a %zu MB one-line shortcut: peak memory %ld KiB\n", step.verb, megabytes,
                    child.PeakMemoryKiB());
        if (kMemoryMeasurable) {
            EXPECT_LT(child.PeakMemoryKiB(), boundKiB) << step.verb;
        }
        if (std::string(step.verb) == "convert") {
            EXPECT_TRUE(FileHolds(path, head + S + "/", fill, "\r\nIconIndex=0\r\n"));
        }
    }
    EXPECT_TRUE(FileHolds(path, head + "/", fill, "\r\nIconIndex=0\r\n"));
}

}  // namespace
#endif
