// Batches killed at random moments, many times over: every shortcut file stays its original or
// its complete rewritten form, the only other files are temporary copies holding a complete
// rewritten form (or, on Windows, nothing), and the next batch that runs to its end finishes the
// job without losing or counting anything twice.
//
// VOSTRANE_KILLS sets the number of kills (split between convert and revert batches), and
// VOSTRANE_KILL_SEED repeats a run's random moments and its generated tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "batch_state.h"
#include "child_process.h"
#include "generated_tree.h"
#include "test_tree.h"

namespace {

using vostrane::Direction;

#ifdef _WIN32
// Every Wine process start costs a good part of a second.
constexpr int kDefaultKills = 20;
// Windows has no unnamed files: a copy exists, empty, for the moment between its creation and
// the call that marks it to vanish with its process.
constexpr bool kEmptyCopiesPossible = true;
#else
constexpr int kDefaultKills = 200;
constexpr bool kEmptyCopiesPossible = false;
#endif
// Big files are rewritten in chunks of this size, so that kills land inside chunked rewrites too.
constexpr std::size_t kChildChunkSize = 64 << 10;

long EnvironmentNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += "\n  " + line;
    return joined;
}

struct BatchResult {
    int exitCode = -1;
    int rewritten = -1;
    int failures = -1;
};

class Batches {
public:
    Batches(const std::string& folder, const std::string& resultFile)
        : m_folder(folder), m_resultFile(resultFile) {}

    BatchResult RunToTheEnd(Direction direction) const {
        ChildProcess child(ProgramBeside("vostrane_batch_child"), Arguments(direction));
        BatchResult result;
        result.exitCode = child.Wait();
        std::ifstream(m_resultFile) >> result.rewritten >> result.failures;
        return result;
    }

    // True when the kill came while the batch still ran.
    bool KillAfter(Direction direction, std::chrono::microseconds delay) const {
        ChildProcess child(ProgramBeside("vostrane_batch_child"), Arguments(direction));
        std::this_thread::sleep_for(delay);
        child.Kill();
        return child.Wait() == -1;
    }

private:
    std::vector<std::string> Arguments(Direction direction) const {
        return {direction == Direction::Convert ? "convert" : "revert", m_folder,
                std::to_string(kChildChunkSize), m_resultFile};
    }

    std::string m_folder;
    std::string m_resultFile;
};

TEST(CrashConsistency, KilledBatchesLoseNothingAndTheNextBatchFinishesTheJob) {
    const long kills = EnvironmentNumber("VOSTRANE_KILLS", kDefaultKills);
    const unsigned long seed =
        static_cast<unsigned long>(EnvironmentNumber("VOSTRANE_KILL_SEED", std::random_device{}()));
    std::mt19937_64 random(seed);
    SCOPED_TRACE("VOSTRANE_KILL_SEED=" + std::to_string(seed));

    fixtures::GeneratedTree shortcuts(300, seed, fixtures::kNetworkSuffix);
    shortcuts.AddLongLineShortcuts(4, 512 << 10);
    TestTree tree;
    for (const char* folder : {"favorites", "twin"}) {
        tree.MakeFolder(folder);
        shortcuts.Write(tree.Path(folder), fixtures::Form::Original);
    }
    const Batches batches(tree.Path("favorites"), tree.Path("result.txt"));

    // How long a whole batch takes, start-up included, measured on a twin of the tree.
    const auto started = std::chrono::steady_clock::now();
    const BatchResult twin =
        Batches(tree.Path("twin"), tree.Path("twin-result.txt")).RunToTheEnd(Direction::Convert);
    const auto wholeBatch = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_EQ(twin.exitCode, 0);
    ASSERT_EQ(twin.failures, 0);

    int killedWhileRunning = 0, leftoversSeen = 0, emptyLeftoversSeen = 0, restarts = 0;
    for (Direction direction : {Direction::Convert, Direction::Revert}) {
        const char* name = direction == Direction::Convert ? "convert" : "revert";
        for (long k = 0; k < kills / 2; ++k) {
            const std::chrono::microseconds delay(
                std::uniform_int_distribution<long long>(0, wholeBatch.count())(random));
            killedWhileRunning += batches.KillAfter(direction, delay);
            const BatchState state = CheckBatchState(tree, "favorites", shortcuts, direction);
            ASSERT_TRUE(state.problems.empty()) << name << " batch killed after " << delay.count()
                                                << " us:" << Joined(state.problems);
            if (!kEmptyCopiesPossible) {
                ASSERT_EQ(state.emptyCopies, 0)
                    << name << " batch killed after " << delay.count() << " us";
            }
            leftoversSeen += state.leftoverCopies;
            emptyLeftoversSeen += state.emptyCopies;
            if (state.pending == 0) {
                // Nothing left to do: start over from the batch's start form.
                for (const fixtures::TreeEntry& entry : shortcuts.Entries())
                    tree.Write("favorites/" + entry.relativePath,
                               shortcuts.FormsOf(entry).In(StartForm(direction)));
                ++restarts;
            }
        }

        const BatchState before = CheckBatchState(tree, "favorites", shortcuts, direction);
        const BatchResult finish = batches.RunToTheEnd(direction);
        EXPECT_EQ(finish.exitCode, 0);
        EXPECT_EQ(finish.failures, 0) << name;
        EXPECT_EQ(finish.rewritten, before.pendingCounted) << name;
        const BatchState after = CheckBatchState(tree, "favorites", shortcuts, direction);
        EXPECT_TRUE(after.problems.empty()) << name << ":" << Joined(after.problems);
        EXPECT_EQ(after.pending, 0) << name;
    }

    std::printf(
        "kills: %ld (%d while the batch ran), leftover copies seen: %d complete, %d empty; "
        "restarts: %d, whole batch: %lld us\n",
        kills / 2 * 2, killedWhileRunning, leftoversSeen, emptyLeftoversSeen, restarts,
        static_cast<long long>(wholeBatch.count()));
    RecordProperty("kills", static_cast<int>(kills / 2 * 2));
    RecordProperty("killed_while_running", killedWhileRunning);
}

}  // namespace
