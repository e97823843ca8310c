#include "vostrane/os/input_file.h"

#include "vostrane/os/folder_listing.h"
#include "vostrane/os/system_path.h"
#include "win32_handles.h"

namespace vostrane::fs {

OpenStatus InputFile::Open(const Folder&, const std::string& path, const ListedEntry* listed) {
    Close();
    const std::wstring systemPath = SystemPath(path);
    if (listed && (listed->isLink || listed->isDirectory || listed->isOtherType)) {
        // Not opened; but one gone since it was listed lost nothing and is no failure.
        if (::GetFileAttributesW(systemPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return OpenStatus::Gone;
        return listed->isLink ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    HANDLE file = ::CreateFileW(systemPath.c_str(), GENERIC_READ | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenStatusOfError(::GetLastError());
    m_handle = reinterpret_cast<std::intptr_t>(file);
    // Windows keeps pipes out of folders, but Wine lists a host's FIFO as an empty plain file
    // and opens it without waiting: reading it would pass for reading an empty shortcut.
    if ((!listed || listed->size == 0) && ::GetFileType(file) != FILE_TYPE_DISK) {
        Close();
        return OpenStatus::NotAFile;
    }
    if (listed) {
        m_size = listed->size;
        m_facts = listed->facts;
        return OpenStatus::Opened;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) {
        Close();
        return OpenStatus::Unreadable;
    }
    const DWORD attributes = information.dwFileAttributes;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        Close();
        return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? OpenStatus::Link : OpenStatus::NotAFile;
    }
    m_size = Combine(information.nFileSizeHigh, information.nFileSizeLow);
    m_facts.attributes = attributes;
    m_facts.creationTime = Combine(information.ftCreationTime.dwHighDateTime,
                                   information.ftCreationTime.dwLowDateTime);
    return OpenStatus::Opened;
}

// Asked only when wanted: a listed file is opened without a look at its handle's information.
FileId InputFile::Id() const {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(AsHandle(m_handle), &information)) return FileId{};
    return IdOf(information);
}

bool InputFile::Read(char* buffer, std::size_t capacity, std::size_t& got) {
    DWORD read = 0;
    const DWORD asked =
        capacity > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(capacity);
    const bool ok = ::ReadFile(AsHandle(m_handle), buffer, asked, &read, nullptr);
    got = ok ? read : 0;
    return ok;
}

bool InputFile::Rewind() {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(AsHandle(m_handle), start, nullptr, FILE_BEGIN);
}

void InputFile::Close() {
    if (m_handle == -1) return;
    ::CloseHandle(AsHandle(m_handle));
    m_handle = -1;
}

}  // namespace vostrane::fs
