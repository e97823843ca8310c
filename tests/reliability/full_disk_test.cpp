// A disk that fills up partway through a batch: nothing is lost, the files that could not be
// written count as failures and not as rewritten, and the walk goes on. Needs to mount a small
// tmpfs (root, as in CI); skipped where that is not permitted.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "batch_state.h"
#include "vostrane/rewriter.h"
#include "generated_tree.h"
#include "test_tree.h"

namespace {

// A tmpfs of `bytes` on a folder of the test's own, unmounted when done.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::size_t bytes) : m_folder(folder) {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }

    unsigned long long FreeBytes() const {
        struct statvfs status;
        if (::statvfs(m_folder.c_str(), &status) != 0) return 0;
        return static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
    }

    // Fills the disk, then gives back `room` bytes.
    bool LeaveRoom(const std::string& fillerPath, off_t room) const {
        const int fd = ::open(fillerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        off_t size = 0;
        ssize_t written;
        while ((written = ::write(fd, block.data(), block.size())) > 0) size += written;
        const bool full = written < 0 && errno == ENOSPC;
        const bool ok = full && ::ftruncate(fd, size > room ? size - room : 0) == 0;
        return ::close(fd) == 0 && ok;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

struct DiskCase {
    const char* name;
    off_t room;  // free bytes when the batch starts
    std::size_t chunkSize;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(FullDisk, FilesThatDoNotFitStayAsTheyWereAndCountAsFailures) {
    const DiskCase& c = GetParam();
    TestTree tree;
    tree.MakeFolder("disk");
    SmallDisk disk(tree.Path("disk"), 4 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error() << "); needs root";

    // Small files take one page of the disk, the long-line ones 50 pages each.
    fixtures::GeneratedTree shortcuts(200, 20030415, fixtures::kNetworkSuffix);
    shortcuts.AddLongLineShortcuts(4, 200 << 10);
    tree.MakeFolder("disk/favorites");
    shortcuts.Write(tree.Path("disk/favorites"), fixtures::Form::Original);
    ASSERT_TRUE(disk.LeaveRoom(tree.Path("disk/filler"), c.room));
    const unsigned long long freeBefore = disk.FreeBytes();

    int expectedFailures = 0, expectedRewritten = 0;
    for (const fixtures::TreeEntry& entry : shortcuts.Entries()) {
        const fixtures::FileForms file = shortcuts.FormsOf(entry);
        const bool needsWrite = file.converted != file.original;
        const bool fits = file.converted.size() < static_cast<std::size_t>(c.room);
        expectedFailures += needsWrite && !fits;
        expectedRewritten += fits && file.routed;
    }
    ASSERT_GT(expectedFailures, 0);

    vostrane::Rewriter rewriter;
    rewriter.SetChunkSize(c.chunkSize);
    const std::string pattern = tree.Path("disk/favorites");
    const vostrane::BatchTotals totals =
        rewriter.RewriteFolder(pattern, vostrane::Direction::Convert);
    EXPECT_EQ(totals.failed, expectedFailures);
    EXPECT_EQ(totals.changed, expectedRewritten);
    const BatchState state =
        CheckBatchState(tree, "disk/favorites", shortcuts, vostrane::Direction::Convert);
    EXPECT_TRUE(state.problems.empty());
    EXPECT_EQ(state.leftoverCopies + state.emptyCopies, 0);
    EXPECT_EQ(disk.FreeBytes(), freeBefore) << "abandoned copies still take room";

    // Once there is room again, the next batch finishes the job.
    ASSERT_EQ(::unlink(tree.Path("disk/filler").c_str()), 0);
    const vostrane::BatchTotals again =
        rewriter.RewriteFolder(pattern, vostrane::Direction::Convert);
    EXPECT_EQ(again.failed, 0);
    EXPECT_EQ(again.changed, state.pendingCounted);
    const BatchState done =
        CheckBatchState(tree, "disk/favorites", shortcuts, vostrane::Direction::Convert);
    EXPECT_TRUE(done.problems.empty());
    EXPECT_EQ(done.pending, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullDisk,
    testing::Values(DiskCase{"FullRewrittenWhole", 0, vostrane::TextPipeline::kDefaultChunkSize},
                    DiskCase{"FullRewrittenInChunks", 0, 16 << 10},
                    DiskCase{"RoomForSmallFilesRewrittenWhole", 64 << 10,
                             vostrane::TextPipeline::kDefaultChunkSize},
                    DiskCase{"RoomForSmallFilesRewrittenInChunks", 64 << 10, 16 << 10}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

}  // namespace
#endif
