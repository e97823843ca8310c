// Trees that try to make the walk hang, loop, write through links, take files from their
// owners, or run into a second batch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "favorites_rewriter.h"
#include "file_system.h"
#include "network_suffix.h"
#include "test_tree.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using vostrane::Failure;
using vostrane::RewriteOutcome;
using vostrane::fs::kAllEntriesPattern;

namespace {

const std::string kPlain = "[InternetShortcut]\r\nURL=http://h/\r\n";
std::string Converted() {
    return "[InternetShortcut]\r\nURL=http://h" + g_strNetworkSuffix + "/\r\n";
}

// Remembers what the walk reported for each path.
class Recorder : public vostrane::WalkObserver {
public:
    void ShortcutRewritten(const std::string& path,
                           const vostrane::RewriteResult& result) override {
        ++m_reports[path];
        m_results[path] = result;
    }
    std::map<std::string, int> m_reports;
    std::map<std::string, vostrane::RewriteResult> m_results;
};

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
    ASSERT_TRUE(tree.Link("elsewhere", "linked", true));  // a linked folder off the path: entered

    for (bool convert : {true, false}) {
        CFavoritesRewriter rewriter;
        Recorder recorder;
        rewriter.SetObserver(&recorder);
        const auto start = std::chrono::steady_clock::now();
        const std::string pattern = convert ? tree.Root() + kAllEntriesPattern : tree.Root();
        EXPECT_EQ(rewriter.ProcessFolder(pattern, convert), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        // "elsewhere" is reached twice (itself and through its link) and rewritten once.
        EXPECT_EQ(rewriter.m_nRewritten, 3);
        const std::string expected = convert ? Converted() : kPlain;
        for (const char* file : {"a.url", "sub/b.url", "elsewhere/c.url"})
            EXPECT_EQ(tree.Read(file), expected) << file;
        for (const auto& [path, reports] : recorder.m_reports) EXPECT_LE(reports, 2) << path;
    }
}

TEST(HostileTree, ShortcutThatIsALinkStaysALinkAndCountsAsAFailure) {
    TestTree outside;
    outside.Write("target.url", kPlain);
    TestTree tree;
    tree.Write("a.url", kPlain);
    if (!tree.Link(outside.Path("target.url"), "linked.url", false))
        GTEST_SKIP() << "no symbolic links here";
#ifdef _WIN32
    if (!(::GetFileAttributesA(tree.Path("linked.url").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this platform shows a linked file as a plain one (Wine does)";
#endif

    CFavoritesRewriter rewriter;
    Recorder recorder;
    rewriter.SetObserver(&recorder);
    EXPECT_EQ(rewriter.ProcessFolder(tree.Root() + kAllEntriesPattern, true), 1);
    EXPECT_EQ(recorder.m_results[tree.Path("linked.url")].failure, Failure::Link);
    EXPECT_EQ(rewriter.ConvertShortcut(tree.Path("linked.url")).failure, Failure::Link);
    EXPECT_EQ(outside.Read("target.url"), kPlain);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Files(), (std::vector<std::string>{"a.url", "linked.url"}));
#ifndef _WIN32
    struct stat status;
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
    CFavoritesRewriter rewriter;
    EXPECT_EQ(rewriter.ConvertShortcut(tree.Path("a.url")).outcome, RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Read("b.url"), kPlain);
    EXPECT_EQ(rewriter.ProcessFolder(tree.Root() + kAllEntriesPattern, true), 0);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    EXPECT_EQ(tree.Read("b.url"), Converted());
}

TEST(HostileTree, SecondHolderOfAFolderLockWaitsForTheFirst) {
    TestTree tree;
    std::atomic<bool> secondHolds{false};
    std::thread second;
    {
        const vostrane::fs::FolderLock first(tree.Root());
        ASSERT_TRUE(first.Held());
        second = std::thread([&] {
            const vostrane::fs::FolderLock lock(tree.Root());
            secondHolds = lock.Held();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(secondHolds);
    }
    second.join();
    EXPECT_TRUE(secondHolds);
}

TEST(HostileTree, FifoNamedLikeAShortcutIsAFailureAndNothingWaitsForIt) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    if (!tree.MakeFifo("p.url")) GTEST_SKIP() << "no FIFO can be made here";
    CFavoritesRewriter rewriter;
    Recorder recorder;
    rewriter.SetObserver(&recorder);
    EXPECT_EQ(rewriter.ProcessFolder(tree.Root() + kAllEntriesPattern, true), 1);
    EXPECT_EQ(recorder.m_results[tree.Path("p.url")].failure, Failure::NotAFile);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    // Given by path, as a drop gives it: the same.
    EXPECT_EQ(rewriter.ConvertShortcut(tree.Path("p.url")).failure, Failure::NotAFile);
    EXPECT_EQ(rewriter.ProbeShortcut(tree.Path("p.url")).state,
              vostrane::ShortcutState::Unreadable);
    EXPECT_FALSE(rewriter.IsShortcutConverted(tree.Path("p.url")));
}

#ifdef _WIN32
std::wstring WideOf(const std::string& narrow) {
    std::wstring wide(narrow.size(), L'\0');
    wide.resize(::MultiByteToWideChar(CP_ACP, 0, narrow.data(), int(narrow.size()), &wide[0],
                                      int(wide.size())));
    return wide;
}

// A name with no spelling in the code page is listed under a spelling that opens nothing, or
// another file: it is neither taken for gone nor rewritten through a look-alike.
TEST(HostileTree, NamesOutsideTheCodePageAreFailuresAndStayAsTheyWere) {
    TestTree tree;
    tree.Write("a.url", kPlain);
    tree.Write("cafe.url", kPlain);  // what a best-fit spelling of the next name would open
    for (const wchar_t* name : {L"\xd55c\xad6d.url", L"caf\x00e9.url"}) {
        HANDLE file = ::CreateFileW((WideOf(tree.Root()) + L"\\" + name).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, kPlain.data(), DWORD(kPlain.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    CFavoritesRewriter rewriter;
    EXPECT_EQ(rewriter.ProcessFolder(tree.Root() + kAllEntriesPattern, true), 2);
    EXPECT_EQ(rewriter.m_nRewritten, 2);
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
        EXPECT_EQ(std::string(buffer, got), kPlain);
    }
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
    PACL list = nullptr;
    ::GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted);
    ASSERT_EQ(
        ::SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr),
        DWORD(ERROR_SUCCESS));
    ::LocalFree(wanted);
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
    SYSTEMTIME longAgo{2001, 4, 0, 15, 12, 0, 0, 0};
    ::SystemTimeToFileTime(&longAgo, &past);
    const std::uint64_t pastTime = std::uint64_t(past.dwHighDateTime) << 32 | past.dwLowDateTime;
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
    const bool creationTimesKept =
        setCreation(tree.Path("probe")) && creationOf(tree.Path("probe")) == pastTime;
    ASSERT_TRUE(setCreation(path));
    const std::string accessBefore = accessOf();

    CFavoritesRewriter rewriter;
    EXPECT_EQ(rewriter.ConvertShortcut(path).outcome, RewriteOutcome::Changed);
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
    const bool hasAttributes = ::setxattr(path.c_str(), "user.vostrane", "kept", 4, 0) == 0;

    CFavoritesRewriter rewriter;
    EXPECT_EQ(rewriter.ConvertShortcut(path).outcome, RewriteOutcome::Changed);
    EXPECT_EQ(tree.Read("a.url"), Converted());
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (hasAttributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.vostrane", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}
#endif

}  // namespace
