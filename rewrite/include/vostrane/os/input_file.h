#pragma once
// A regular file open for reading, shared with other readers and writers.
#include <cstdint>
#include <string>

#include "vostrane/byte_stream.h"
#include "vostrane/os/file_facts.h"
#include "vostrane/os/folder.h"

namespace vostrane::fs {

struct ListedEntry;

class InputFile : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file at `path` in `folder`. `listed`: what the listing said of the entry, or null for
    // a path from elsewhere. Opens nothing that is not a regular file, and never blocks on one.
    OpenStatus Open(const Folder& folder, const std::string& path,
                    const ListedEntry* listed = nullptr);
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override;
    bool Rewind() override;
    std::uint64_t KnownSize() const override { return m_size; }
    void Close();

    // A descriptor or a HANDLE; -1 (INVALID_HANDLE_VALUE) when closed.
    std::intptr_t Handle() const { return m_handle; }
    const FileFacts& Facts() const { return m_facts; }
    // The open file's identity; all zeros when the system does not tell it.
    FileId Id() const;

private:
    std::intptr_t m_handle = -1;
    std::uint64_t m_size = 0;
    FileFacts m_facts;
#ifndef _WIN32
    FileId m_id;  // told by the same call as the facts
#endif
};

}  // namespace vostrane::fs
