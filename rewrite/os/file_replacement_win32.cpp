#include "vostrane/os/file_replacement.h"

#include <cstring>
#include <string>
#include <vector>

#include "vostrane/os/path.h"
#include "vostrane/os/system_path.h"
#include "win32_handles.h"

namespace vostrane::fs {

namespace {

// Attributes a rewritten copy takes over from the file it replaces. Read-only is not among
// them: a read-only shortcut is not replaced at all.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// True when every entry of the file's access list comes from its folder: a copy made in the
// same folder inherits the same list, and nothing needs carrying over. An empty list is the
// file's own: the copy would otherwise inherit entries that grant what the original did not.
bool AccessListIsInherited(PSECURITY_DESCRIPTOR descriptor, PACL list) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(descriptor, &control, &revision) ||
        (control & SE_DACL_PROTECTED) || !list || list->AceCount == 0)
        return false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(list, i, reinterpret_cast<void**>(&ace)) || !(ace->AceFlags & INHERITED_ACE))
            return false;
    }
    return true;
}

}  // namespace

// Windows refuses to move a file over a read-only one, but not every implementation of the API
// does (Wine replaces it): refuse first, so a read-only shortcut stays as it is.
Reason FileReplacement::RefusalFor(const InputFile& original) {
    return original.Facts().attributes & FILE_ATTRIBUTE_READONLY ? Reason::ReadOnly : Reason::None;
}

Reason FileReplacement::Begin(const InputFile& original, const Folder& folder,
                              const std::string& path) {
    Abandon();
    m_folder = folder.Handle();
    const Reason refusal = RefusalFor(original);
    if (refusal != Reason::None) return refusal;
    const DWORD attributes = original.Facts().attributes;
    m_path = path;
    m_original = original.Facts();

    // At the first free name: whatever stands at one (a file, or a folder, which Windows refuses
    // to open as denied) is passed over.
    const DWORD kept = attributes & kKeptAttributes;
    HANDLE copy = INVALID_HANDLE_VALUE;
    for (int attempt = 0; copy == INVALID_HANDLE_VALUE && attempt < kTemporaryCopyAttempts;
         ++attempt) {
        m_temporaryPath = TemporaryCopyPath(path, attempt);
        const std::wstring temporary = SystemPath(m_temporaryPath);
        copy = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr,
                             CREATE_NEW, kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = ::GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                           (error == ERROR_ACCESS_DENIED &&
                            ::GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (copy == INVALID_HANDLE_VALUE && !taken) break;
    }
    if (copy == INVALID_HANDLE_VALUE) return Reason::CannotWriteCopy;
    m_handle = reinterpret_cast<std::intptr_t>(copy);
    m_copyNamed = true;
    // Until Commit, closing the copy deletes it, and so does the end of a process killed
    // meanwhile. A file system that cannot do this still gets its copy.
    FILE_DISPOSITION_INFO vanish{TRUE};
    m_vanishesOnClose =
        ::SetFileInformationByHandle(copy, FileDispositionInfo, &vanish, sizeof vanish) != FALSE;

    // An access list set on the file itself goes with it; an inherited one comes anew. Asked
    // of the kernel object directly: the higher-level call costs several times more under Wine.
    alignas(void*) char onStack[512];
    std::vector<char> onHeap;
    auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(onStack);
    DWORD needed = 0;
    bool known = ::GetKernelObjectSecurity(AsHandle(original.Handle()), DACL_SECURITY_INFORMATION,
                                           descriptor, sizeof onStack, &needed) != FALSE;
    if (!known && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        onHeap.resize(needed);
        descriptor = onHeap.data();
        known = ::GetKernelObjectSecurity(AsHandle(original.Handle()), DACL_SECURITY_INFORMATION,
                                          descriptor, needed, &needed) != FALSE;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL accessList = nullptr;
    if (known && ::GetSecurityDescriptorDacl(descriptor, &present, &accessList, &defaulted) &&
        !AccessListIsInherited(descriptor, present ? accessList : nullptr))
        ::SetKernelObjectSecurity(copy, DACL_SECURITY_INFORMATION, descriptor);
    return Reason::None;
}

bool FileReplacement::Write(std::string_view bytes) {
    if (m_handle == -1) return false;
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(AsHandle(m_handle), bytes.data(), chunk, &written, nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool FileReplacement::Flush() {
    return m_handle != -1 && ::FlushFileBuffers(AsHandle(m_handle)) != FALSE;
}

Reason FileReplacement::Commit() {
    if (m_handle == -1) return Reason::CannotReplace;
    HANDLE copy = AsHandle(m_handle);
    if (m_original.creationTime != 0) {
        const FILETIME created{static_cast<DWORD>(m_original.creationTime),
                               static_cast<DWORD>(m_original.creationTime >> 32)};
        ::SetFileTime(copy, &created, nullptr, nullptr);
    }
    if (m_vanishesOnClose) {
        FILE_DISPOSITION_INFO keep{FALSE};
        if (!::SetFileInformationByHandle(copy, FileDispositionInfo, &keep, sizeof keep))
            return Reason::CannotReplace;
        m_vanishesOnClose = false;
    }
    // Moved by its handle: no second look-up of the copy by name, which under Wine costs more
    // than the rest of the replacement.
    const std::wstring target = SystemPath(m_path);
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(&buffer[0]);
    rename->ReplaceIfExists = TRUE;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, target.data(), nameBytes);
    if (!::SetFileInformationByHandle(copy, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())))
        return Reason::CannotReplace;
    m_copyNamed = false;
    m_handle = -1;
    return ::CloseHandle(copy) ? Reason::None : Reason::CannotReplace;
}

void FileReplacement::Abandon() {
    // Emptied first: where the folder lets files be made but none removed, the copy that stays
    // holds nothing of the file's.
    if (m_handle != -1) {
        HANDLE copy = AsHandle(m_handle);
        LARGE_INTEGER start{};
        if (m_copyNamed && ::SetFilePointerEx(copy, start, nullptr, FILE_BEGIN))
            ::SetEndOfFile(copy);
        ::CloseHandle(copy);
    }
    m_handle = -1;
    if (m_copyNamed && !m_vanishesOnClose) ::DeleteFileW(SystemPath(m_temporaryPath).c_str());
    m_copyNamed = false;
    m_vanishesOnClose = false;
}

}  // namespace vostrane::fs
