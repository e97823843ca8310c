#pragma once
// What the reports of vostrane-cli and of the extension's host share: JSON Lines whose objects
// keep their keys in the order a person reads them, reasons given as an English phrase beside
// a stable code, the outcome words and counts, and a file that has every line on disk as soon
// as it is written.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vostrane/os/folder.h"
#include "vostrane/reason.h"
#include "vostrane/rewriter.h"

namespace vostrane::report {

using Object = nlohmann::ordered_json;

// The object as one line, with its line end. Text that is not UTF-8 is replaced rather than
// refused: the object is still written, and the ASCII bytes around the replacement characters
// still tell what it was about.
std::string Line(const Object& object);

// The reason's phrase, for people, and beside it its code, which stays the same from release to
// release for deployment tools to match.
void AddReason(Object& object, Reason reason, const char* phraseKey = "reason",
               const char* codeKey = "code");

// The report's word for an outcome, also the summary's key for its count.
const char* Word(RewriteOutcome outcome);

// The counts of a summary, by outcome (indexed as RewriteOutcome), each under its word.
void AddOutcomeCounts(Object& summary, const std::array<int, 4>& byOutcome);

// A bookmark's object: the folders that hold it, outermost first, and its name.
Object BookmarkObject(const std::vector<std::string>& folders, std::string_view name);

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Creates or empties the file. False when it cannot be written.
    bool Open(const std::string& path);
    // Creates the file or goes on at its end. False when it cannot be written.
    bool OpenForAppending(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    // The file's identity, when the system tells it.
    const std::optional<fs::FileId>& Id() const { return m_id; }
    // False when the lines did not reach the file.
    bool Write(std::string_view lines);
    // False when anything written since Open did not reach the file.
    bool Close();

private:
    bool OpenWithMode(const std::string& path, const char* mode);

    std::FILE* m_file = nullptr;
    bool m_complete = true;
    std::optional<fs::FileId> m_id;
};

}  // namespace vostrane::report
