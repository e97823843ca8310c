#pragma once
// New contents in place of a file, in one step.
#include <cstdint>
#include <string>
#include <string_view>

#include "vostrane/byte_stream.h"
#include "vostrane/reason.h"
#include "vostrane/os/file_facts.h"
#include "vostrane/os/folder.h"
#include "vostrane/os/input_file.h"

namespace vostrane::fs {

// Puts new contents in place of a file through a temporary copy: Begin, Write as often as
// needed, Commit. The copy takes the first free name of TemporaryCopyPath and is made there
// exclusively: a file found at a name, whoever made it, is passed over, never written through,
// replaced or removed. Until Commit the copy is unnamed (Linux) or marked to vanish when its
// handle closes (Windows), so a process killed at any moment leaves no half-written copy: at
// most a complete one, or on Windows an empty one when it dies between creating the copy and
// marking it. File systems that can do neither, and systems without /proc, get a plain named
// copy. The copy ends with exactly the original's owner, group, permission bits, ACL and
// extended attributes (POSIX), whatever the folder would have given a new file, or with its
// access list, hidden, system and archive attributes and creation time (Windows). A read-only
// file (no write bit, or the read-only attribute) is refused, and so, before anything is made,
// is a file in a folder where files can be made but none renamed or removed (append-only or
// immutable, where the system tells). Commit moves the copy over the file in one step. On any
// failure, and when the replacement ends without Commit, the file stays exactly as it was and
// the copy is removed; a copy that cannot be removed is emptied, so that none is left holding
// the file's contents.
class FileReplacement : public ByteSink {
public:
    FileReplacement() = default;
    ~FileReplacement() override { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Reason::ReadOnly where Begin would refuse the file itself, so that a dry run can say so
    // too; otherwise Reason::None.
    static Reason RefusalFor(const InputFile& original);
    // `original` is the file at `path` in `folder`, still open; the copy is made beside it.
    // Reason::None once the copy is begun; otherwise why not: ReadOnly, CannotReplace (the
    // folder lets nothing be renamed or removed), CannotWriteCopy (no copy could be made).
    Reason Begin(const InputFile& original, const Folder& folder, const std::string& path);
    bool Write(std::string_view bytes) override;
    // Puts what was written on the disk before the copy takes the file's place, as browsers save
    // their own files: a power cut after Commit then finds the new contents, not an empty file.
    bool Flush();
    // Reason::None once the copy stands in the file's place, or CannotReplace.
    Reason Commit();

private:
    void Abandon();

    std::intptr_t m_handle = -1;
    std::intptr_t m_folder = -1;  // the folder's descriptor or handle, borrowed from its Folder
    std::string m_path;
    std::string m_temporaryPath;     // the name the copy stands at, once it has one
    bool m_vanishesOnClose = false;  // the copy is not yet there for good
    bool m_copyNamed = false;        // the copy stands at the temporary name
    FileFacts m_original;            // what the copy must take over before it replaces it
};

}  // namespace vostrane::fs
