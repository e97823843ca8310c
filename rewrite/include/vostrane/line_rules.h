#pragma once
// The rules that decide what happens to a shortcut file's text, over bytes only: no file access,
// so they are tested by tables. A line is looked at by one scanner, whole or in pieces as they
// stream past, and every decision is taken from what the scanner found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrane {

enum class Direction { Convert, Revert };

// The window's test: a path names a shortcut file when ".url", or failing that ".URL", stands
// anywhere in it (folder names included, case-sensitive).
bool IsShortcutFilePath(std::string_view path);
// The console program's test: a path names a shortcut file when the file's own name ends in
// ".url", in any case. No separator can stand in those last four bytes, nor can they be the
// trail of a double-byte character ('.' is none), so the path's end is the name's.
bool IsShortcutFileName(std::string_view path);

// Positions count from the line's first byte; kNowhere when absent.
constexpr std::uint64_t kNowhere = UINT64_MAX;

// What the rules look at in one line (without its line end).
struct LineFacts {
    std::uint64_t length = 0;
    std::uint64_t urlKeyAt = kNowhere;      // "URL=": the lines the rewriter edits
    std::uint64_t urlAt = kNowhere;         // "URL": the line that decides the probe
    std::uint64_t helpSchemeAt = kNowhere;  // "ms-help": never edited
    std::uint64_t suffixAt = kNowhere;      // the suffix's first occurrence
    std::uint64_t slashesAt = kNowhere;     // the first "//"
    // The end of host and port: the first '/', '?', '#' or byte below 0x21 after those slashes.
    // Trail bytes of double-byte characters are 0x40 or above, so they never end a host.
    std::uint64_t hostEndAt = kNowhere;
};

class LineScanner {
public:
    // `suffix` must outlive the scanner.
    explicit LineScanner(std::string_view suffix);
    // Starts a new line.
    void Reset();
    // The line's next bytes, in order.
    void Feed(std::string_view piece);
    const LineFacts& Facts() const { return m_facts; }

private:
    void Track(std::string_view part, std::string_view piece, std::uint64_t& at) const;

    std::string_view m_suffix;
    std::size_t m_longestPart;
    // The line's last bytes so far, one fewer than the longest part: a part that starts in
    // earlier pieces and ends in this one shows up in them followed by this piece's head.
    std::string m_tail;
    LineFacts m_facts;
};

// Where the direction's rule edits the line: the convert rule inserts the suffix at the end of
// host and port, or at the end of the line, of a "URL=" line holding "//" but neither "ms-help"
// nor the suffix; the revert rule erases the first suffix of a "URL=" line without "ms-help".
// kNowhere when the line stays as it is.
std::uint64_t EditPoint(const LineFacts& facts, Direction direction);

// The probe: the first line holding "URL" decides, and it answers whether it holds the suffix.
inline bool DecidesProbe(const LineFacts& facts) { return facts.urlAt != kNowhere; }
inline bool CarriesSuffix(const LineFacts& facts) { return facts.suffixAt != kNowhere; }

// Appends a piece of a line that starts `position` bytes into the line to `output`, with the
// edit at `editAt` applied where it falls into this piece. An insertion at the line's very end
// belongs to its last piece (which may be empty).
void AppendEdited(std::string_view piece, std::uint64_t position, bool lastPiece,
                  std::uint64_t editAt, Direction direction, std::string_view suffix,
                  std::string& output);

}  // namespace vostrane
