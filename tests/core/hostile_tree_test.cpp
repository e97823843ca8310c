// Trees that try to make the walk hang, loop, write through links, take files from their
// owners, or run into a second batch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "vostrane/rewriter.h"
#include "vostrane/os/folder_lock.h"
#include "generated_tree.h"
#include "test_tree.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using vostrane::Direction;
using vostrane::Reason;
using vostrane::RewriteOutcome;

namespace {

// Runs the rewriter over real temporary trees holding links, FIFOs, hard links and names or access
// rights that are hard to carry over, then checks both what it reports and what is left on disk.
// Most tests build a tree, hand a folder or a file to a Rewriter, and compare the totals and the
// Recorder's notes with the files read back. The observer is set before the run, since the notes
// are taken while the walk is under way. One test leaves the rewriter out and takes the folder
// lock directly from two threads. Tests whose setup the platform or the user's rights do not allow
// skip themselves.
const std::string& kSuffix = fixtures::kNetworkSuffix;
const std::string kPlain = "[InternetShortcut]\r\nURL=http://h/\r\n";
// Built at each call, so the suffix is read while a test runs and not during the initialisation of
// static objects. The suffix goes between the host and the slash that follows it.
std::string Converted() { return "[InternetShortcut]\r\nURL=http://h" + kSuffix + "/\r\n"; }

// Remembers what the walk reported for each path.
class Recorder : public vostrane::WalkObserver {
public:
    void ShortcutRewritten(const std::string& path,
                           const vostrane::RewriteResult& result) override {
        // A count besides the result, because a second report for the same path would overwrite
        // the first in m_results and go unnoticed.
        ++m_reports[path];
        m_results[path] = result;
    }
    std::map<std::string, int> m_reports;
    std::map<std::string, vostrane::RewriteResult> m_results;
};

// The links x and y point at the root and sub/up points at the root from below, so following them
// blindly would give endless paths such as x/y/sub/up/x. The revert round starts from what the
// convert round left, and its expected text is the original.
TEST(HostileTree, LinksBackIntoTheTreeAreNotFollowedRoundAndEveryFileIsRewrittenOnce) {
    TestTree tree;
    tree.MakeFolder("sub");
    tree.Write("a.url", kPlain);
    tree.Write("sub/b.url", kPlain);
    if (!tree.Link(".", "x", true) || !tree.Link(".", "y", true) ||
        !tree.Link("..", "sub/up", true))
        GTEST_SKIP() << "no symbolic links here";
    tree.MakeFolder("elsewhere");
    tree.Write("elsewhere/c.url", kPlain);
    // Asserted, not skipped: the links above have just shown that this platform can make them.
    ASSERT_TRUE(tree.Link("elsewhere", "linked", true));  // a linked folder off the path

    for (const auto direction : {Direction::Convert, Direction::Revert}) {
        vostrane::Rewriter rewriter;
        Recorder recorder;
        rewriter.SetObserver(&recorder);
        // One round names the folder with a trailing separator and the other without; the reported
        // paths must come out the same, as they are looked up by tree.Path below.
        const std::string folder =
            direction == Direction::Convert ? tree.Root() + kSeparator : tree.Root();
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(folder, direction);
        EXPECT_EQ(totals.failed, 0);
        // Every link leads back into the tree, whose folders are walked by their own paths:
        // the walk ends having handed each file over exactly once.
        EXPECT_EQ(totals.changed, 3);
        const std::string expected = direction == Direction::Convert ? Converted() : kPlain;
        for (const char* file : {"a.url", "sub/b.url", "elsewhere/c.url"}) {
            EXPECT_EQ(tree.Read(file), expected) << file;
            EXPECT_EQ(recorder.m_reports[tree.Path(file)], 1) << file;
        }
        // With the three lookups above each giving 1, a size of 3 means that no file was also
        // reported under a path through a link, such as x/a.url.
        EXPECT_EQ(recorder.m_reports.size(), 3u);
    }
}

// The target lies in a second tree, so a write through the link would show up there. The failed
// link must not stop the batch either: a.url beside it is still converted.
TEST(HostileTree, ShortcutThatIsALinkStaysALinkAndCountsAsAFailure) {
    TestTree outside;
    outside.Write("target.url", kPlain);
    TestTree tree;
    tree.Write("a.url", kPlain);
    if (!tree.Link(outside.Path("target.url"), "linked.url", false))
        GTEST_SKIP() << "no symbolic links here";
#ifdef _WIN32
    // The attributes are those of the link itself, not of its target, so the reparse flag shows
    // whether the platform presents it as a link.
    if (!(::GetFileAttributesA(tree.Path("linked.url").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this platform shows a linked file as a plain one (Wine does)";
#endif

    vostrane::Rewriter rewriter;
    Recorder recorder;
    rewriter.SetObserver(&recorder);
    EXPECT_EQ(rewriter.RewriteFolder(tree.Root(), Direction::Convert).failed, 1);
    EXPECT_EQ(recorder.m_results[tree.Path("linked.url")].failure, Reason::Link);
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("linked.url"), Direction::Convert).failure,
              Reason::Link);
    EXPECT_EQ(outside.Read("target.url"), kPlain);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    // The exact list also shows that the run left no working file behind in the folder.
    EXPECT_EQ(tree.Files(), (std::vector<std::string>{"a.url", "linked.url"}));
#ifndef _WIN32
    struct stat status;
    // lstat describes the link itself; stat would follow it and report the target as a regular
    // file, even with the link intact.
    ASSERT_EQ(::lstat(tree.Path("linked.url").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
#endif
}

// The rename gives the rewritten name a file of its own; the other names keep the old text.
TEST(HostileTree, HardLinkedShortcutLosesNothing) {
    TestTree tree;
    tree.Write("a.url", kPlain);
#ifdef _WIN32
    ASSERT_TRUE(::CreateHardLinkA(tree.Path("b.url").c_str(), tree.Path("a.url").c_str(), nullptr));
#else
    ASSERT_EQ(::link(tree.Path("a.url").c_str(), tree.Path("b.url").c_str()), 0);
#endif
    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("a.url"), Direction::Convert).outcome,
              RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Read("b.url"), kPlain);
    // Here a.url already carries the suffix and must come through unchanged, not with a second
    // one, while b.url, still holding the old text, is converted now.
    EXPECT_EQ(rewriter.RewriteFolder(tree.Root(), Direction::Convert).failed, 0);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Read("b.url"), Converted());
}

// The lock goes with the folder, not with the path that reached it.
TEST(HostileTree, SecondHolderOfAFolderLockWaitsForTheFirstWhateverPathItCameBy) {
    TestTree tree;
    tree.MakeFolder("real");
    // Where no link can be made, the second holder opens the folder by the same path, so the test
    // still covers two separate openings of one folder.
    const bool linked = tree.Link("real", "alias", true);
    vostrane::fs::Folder first;
    ASSERT_EQ(first.Open(tree.Path("real")), vostrane::fs::OpenStatus::Opened);
    // Atomic because the second thread sets it while this one reads it. If an assertion in the
    // thread fails, only the lambda returns and the flag stays false, which the last check then
    // reports.
    std::atomic<bool> secondHolds{false};
    // Declared outside the block so that it can be joined after the first lock is released;
    // joining inside would wait for ever on a thread that waits for that lock. No ASSERT may stand
    // between its start and the join, since destroying a joinable thread ends the program.
    std::thread second;
    {
        const vostrane::fs::FolderLock lock(first);
        second = std::thread([&] {
            vostrane::fs::Folder again;
            ASSERT_EQ(again.Open(tree.Path(linked ? "alias" : "real")),
                      vostrane::fs::OpenStatus::Opened);
            const vostrane::fs::FolderLock lock(again);
            secondHolds = true;
        });
        // Gives the second thread time to reach the lock. A slow machine cannot make the next
        // check fail wrongly, since the first lock is held until the block ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(secondHolds);
    }
    second.join();
    EXPECT_TRUE(secondHolds);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here: a rewriter that simply opened it would hang the test instead of failing it.
TEST(HostileTree, FifoNamedLikeAShortcutIsAFailureAndNothingWaitsForIt) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    if (!tree.MakeFifo("p.url")) GTEST_SKIP() << "no FIFO can be made here";
    vostrane::Rewriter rewriter;
    Recorder recorder;
    rewriter.SetObserver(&recorder);
    EXPECT_EQ(rewriter.RewriteFolder(tree.Root(), Direction::Convert).failed, 1);
    EXPECT_EQ(recorder.m_results[tree.Path("p.url")].failure, Reason::NotAFile);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    // Given by path, as a drop gives it: the same.
    EXPECT_EQ(rewriter.RewriteFile(tree.Path("p.url"), Direction::Convert).failure,
              Reason::NotAFile);
    // The probe has no failure reason checked here; it answers with a state, and an unreadable
    // entry must not claim to carry the suffix.
    EXPECT_EQ(rewriter.ProbeFile(tree.Path("p.url")).state, vostrane::ShortcutState::Unreadable);
    EXPECT_FALSE(rewriter.ProbeFile(tree.Path("p.url")).carriesSuffix);
}

// A link to a sibling reaches a folder the walk enters by its own path anyway: entered twice, a
// revert would take out a suffix that was there before the last convert.
TEST(HostileTree, FolderReachedAgainThroughASiblingLinkIsWalkedOnce) {
    TestTree tree;
    tree.MakeFolder("a");
    // Two suffixes make a second visit visible: one revert leaves one suffix, two would leave
    // none, while a text with a single suffix would look the same after either.
    const std::string twice = "URL=http://h" + kSuffix + kSuffix + "/\r\n";
    tree.Write("a/s.url", twice);
    if (!tree.Link("a", "b", true)) GTEST_SKIP() << "no symbolic links here";
    // Both settings must give the same result, because the link stays inside the tree: under
    // Refuse it does not count as a failure either.
    for (const auto linksOut : {vostrane::LinksOut::Follow, vostrane::LinksOut::Refuse}) {
        // Puts back both suffixes, as the round before has taken one out.
        tree.Write("a/s.url", twice);
        vostrane::Rewriter rewriter;
        rewriter.SetLinksOut(linksOut);
        Recorder recorder;
        rewriter.SetObserver(&recorder);
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Direction::Revert);
        EXPECT_EQ(totals.changed, 1);
        EXPECT_EQ(totals.failed, 0);
        EXPECT_EQ(tree.Read("a/s.url"), "URL=http://h" + kSuffix + "/\r\n");
        EXPECT_EQ(recorder.m_reports.size(), 1u);
    }
}

#ifdef _WIN32
std::wstring WideOf(const std::string& narrow) {
    std::wstring wide(narrow.size(), L'\0');
    // One wide unit per byte is room enough, as a character never takes more UTF-16 units than it
    // has bytes in the code page. The outer resize then cuts the string to the length the call
    // returns.
    wide.resize(::MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), &wide[0],
                                      int(wide.size())));
    return wide;
}

// The window's paths are in the ANSI code page: a name with no spelling there is one it cannot
// name, and it is neither taken for gone nor rewritten through a look-alike.
TEST(HostileTree, NamesOutsideTheCodePageAreFailuresAndStayAsTheyWere) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    tree.Write("cafe.url", kPlain);  // what a best-fit spelling of the next name would open
    // Made through the wide call, because a path in the code page could not name these files
    // exactly.
    for (const wchar_t* name : {L"\xd55c\xad6d.url", L"caf\x00e9.url"}) {
        HANDLE file = ::CreateFileW((WideOf(tree.Root()) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, kPlain.data(), DWORD(kPlain.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    vostrane::Rewriter rewriter;
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Direction::Convert);
    EXPECT_EQ(totals.failed, 2);
    // The two names that can be spelled are converted although their neighbours fail. For cafe.url
    // this also shows that it was handled once, under its own name: its text below holds a single
    // suffix.
    EXPECT_EQ(totals.changed, 2);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Read("cafe.url"), Converted());
    for (const wchar_t* name : {L"\xd55c\xad6d.url", L"caf\x00e9.url"}) {
        HANDLE file = ::CreateFileW((WideOf(tree.Root()) + L"\\" + name).c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char buffer[256];
        DWORD got = 0;
        ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
        ::CloseHandle(file);
        // Compares exactly the bytes read, so an added suffix or a cut file would both show. The
        // original is 35 bytes long, well within the buffer.
        EXPECT_EQ(std::string(buffer, got), kPlain);
    }
}

// A name holding half of a surrogate pair has no UTF-8 spelling: the console names it as one it
// cannot spell, and it stays as it was.
TEST(HostileTree, ANameThatIsNoValidUnicodeIsNamedByTheConsoleAndLeftAlone) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    // 0xD800 is the first half of a surrogate pair and is followed by a dot instead of a second
    // half.
    const std::wstring broken = WideOf(tree.Root()) + L"\\x\xd800.url";
    HANDLE file = ::CreateFileW(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the file system takes no such name";
    DWORD written = 0;
    ::WriteFile(file, kPlain.data(), DWORD(kPlain.size()), &written, nullptr);
    ::CloseHandle(file);
    vostrane::Rewriter rewriter;
    // Chosen before the run, as it is the console's way of naming files that is under test here;
    // the test above keeps the default policy.
    rewriter.SetPolicy(vostrane::RewritePolicy::Console);
    Recorder recorder;
    rewriter.SetObserver(&recorder);
    const vostrane::BatchTotals totals = rewriter.RewriteFolder(tree.Root(), Direction::Convert);
    EXPECT_EQ(totals.changed, 1);
    EXPECT_EQ(totals.failed, 1);
    // Looks for the reason and not for a path, since the name has no exact narrow spelling by
    // which the result could be looked up.
    int named = 0;
    for (const auto& [path, result] : recorder.m_results)
        named += result.failure == Reason::NameOutsideCodePage ? 1 : 0;
    EXPECT_EQ(named, 1);
    file = ::CreateFileW(broken.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(file);
    EXPECT_EQ(std::string(buffer, got), kPlain);
}

TEST(HostileTree, RewrittenFileKeepsItsAccessListAndCreationTime) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    const std::string path = tree.Path("a.url");
    // Everyone may read, administrators may do anything; nothing inherited.
    const char* const kAccess = "D:P(A;;FR;;;WD)(A;;FA;;;BA)(A;;FA;;;OW)";
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(kAccess, SDDL_REVISION_1,
                                                                       &wanted, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    // Will point into the descriptor and is not a copy, so the descriptor may be freed only after
    // the list has been put on the file.
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted);
    ASSERT_EQ(
        ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr),
        DWORD(ERROR_SUCCESS));
    ::LocalFree(wanted);
    // Returns the list as text, so that two states of the file can be compared as strings. Both
    // the descriptor and the text are allocated by the system and released here with LocalFree.
    auto accessOf = [&] {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        std::string text;
        if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr,
                                    &descriptor) == ERROR_SUCCESS) {
            char* sddl = nullptr;
            if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
                    descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
                text = sddl;
                ::LocalFree(sddl);
            }
            ::LocalFree(descriptor);
        }
        return text;
    };
    FILETIME past{};
    // The third field, the day of the week, is ignored by the conversion, so 0 does no harm; the
    // date is 15 April 2001, noon.
    SYSTEMTIME longAgo{2001, 4, 0, 15, 12, 0, 0, 0};
    ::SystemTimeToFileTime(&longAgo, &past);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const std::uint64_t pastTime = std::uint64_t(past.dwHighDateTime) << 32 | past.dwLowDateTime;
    // Sets the creation time alone: the null pointers leave the access and write times as they
    // are. The handle must be closed before the rewriter runs, as it is opened without sharing.
    auto setCreation = [&](const std::string& file) {
        HANDLE handle = ::CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
        const bool set =
            handle != INVALID_HANDLE_VALUE && ::SetFileTime(handle, &past, nullptr, nullptr);
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        return set;
    };
    auto creationOf = [&](const std::string& file) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data);
        return std::uint64_t(data.ftCreationTime.dwHighDateTime) << 32 |
               data.ftCreationTime.dwLowDateTime;
    };
    // Wine keeps no creation time of its own: a file reports when it came to be on the host.
    tree.Write("probe", "");
    // Tried on a file the rewriter does not touch, so that a platform that drops creation times is
    // told apart from a rewrite that loses them.
    const bool creationTimesKept =
        setCreation(tree.Path("probe")) && creationOf(tree.Path("probe")) == pastTime;
    ASSERT_TRUE(setCreation(path));
    // Read back from the file after the setup, so the comparison below shows only what the rewrite
    // changed and does not depend on how the system spells the list.
    const std::string accessBefore = accessOf();

    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(path, Direction::Convert).outcome, RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(accessOf(), accessBefore);
    if (creationTimesKept)
        EXPECT_EQ(creationOf(path), pastTime);
    else
        std::printf("creation times are not kept by this platform: not checked\n");
}
#else
TEST(HostileTree, RewrittenFileKeepsOwnerModeAndExtendedAttributes) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TestTree tree;
    tree.Write("a.url", kPlain);
    const std::string path = tree.Path("a.url");
    ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Not asserted, because some file systems take no user attributes; owner and mode are checked
    // in either case. The length 4 leaves out the terminating zero.
    const bool hasAttributes = ::setxattr(path.c_str(), "user.vostrane", "kept", 4, 0) == 0;

    vostrane::Rewriter rewriter;
    EXPECT_EQ(rewriter.RewriteFile(path, Direction::Convert).outcome, RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
    // The mask drops the file type and keeps the permission bits together with the set-user-ID,
    // set-group-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (hasAttributes) {
        // Zeroed and longer than the value, so the four bytes read back are followed by a zero and
        // can be compared as a C string.
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.vostrane", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// A set-group-ID folder gives a new file the folder's group, and a folder's default ACL gives it
// an access ACL: the rewritten copy must shed both, or the folder's group and the ACL's user may
// read what the original kept from them.
TEST(HostileTree, CopyTakesNothingFromItsFolderThatTheOriginalLacked) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files and folders away needs root";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    TestTree tree;
    tree.MakeFolder("d");
    const std::string folder = tree.Path("d");
    ASSERT_EQ(::chown(folder.c_str(), 0, kNoGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    // user::rwx user:nobody:rwx group::r-x mask::rwx other::---, as the kernel stores it.
    struct Entry {
        // Two 16-bit fields and one 32-bit field fill 8 bytes without padding, so the array can be
        // copied as raw bytes: a 4-byte header and five entries make 44.
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t header = 2;
    // The entries follow the order of the line above. Only the named user has an id of its own;
    // the others carry ~0u in that place.
    const Entry entries[] = {
        {0x01, 7, ~0u}, {0x02, 7, kNobody}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 0, ~0u}};
    std::string acl(reinterpret_cast<const char*>(&header), sizeof header);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    const bool defaultAcl =
        ::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;

    // Written after the folder got its group and default ACL, so this file inherits them as a copy
    // would. The next lines strip them again to make an original that lacks both.
    tree.Write("d/a.url", kPlain);
    const std::string path = tree.Path("d/a.url");
    ::removexattr(path.c_str(), "system.posix_acl_access");
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    // Comes after the ACL is removed: while a file has an ACL with a mask, chmod sets the mask in
    // place of the owning group's rights.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // Tries the open in a child process, because giving up root cannot be undone in the test
    // itself. The child leaves through _exit, so it does not run the parent's exit handlers or
    // flush its buffered output a second time.
    auto nobodyCanRead = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first: once the user is no longer root, the process may not change
            // its group.
            if (::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
            const int fd = ::open(path.c_str(), O_RDONLY);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // The starting point must hold, or the same check after a rewrite would say nothing about the
    // copy.
    ASSERT_FALSE(nobodyCanRead());
    vostrane::Rewriter rewriter;
    // Each direction replaces the file by a new copy in the same folder, so each has to shed the
    // inherited rights again.
    for (const auto direction : {Direction::Convert, Direction::Revert}) {
        EXPECT_EQ(rewriter.RewriteFile(path, direction).outcome, RewriteOutcome::Changed);
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u);
        // Mode 0640 lets the group read, so a copy left with the folder's group 65534 would be
        // open to the child above even with no ACL.
        EXPECT_EQ(status.st_gid, 0u);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        // With no buffer and size 0 the call returns the attribute's length if there is one, so a
        // negative result means that the file has no access ACL.
        EXPECT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0);
        EXPECT_FALSE(nobodyCanRead());
    }
    if (!defaultAcl) std::printf("no ACLs on this file system: only the group was checked\n");
}
#endif

}  // namespace
