#pragma once
// The rules that decide what happens to a shortcut file's text. Pure functions over bytes:
// no file access, so they are tested by tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrane {

enum class Direction { Convert, Revert };

// A path names a shortcut file when ".url", or failing that ".URL", stands anywhere in it
// (folder names included, case-sensitive).
bool IsShortcutFilePath(std::string_view path);

// Where the convert rule inserts the suffix into one line, or npos when the line stays as it
// is: only lines holding "URL=" and a "//", never "ms-help" lines or lines already holding the
// suffix. The insertion point is the end of the host and port: the first '/', '?' or '#' after
// the first "//", or the end of the line.
std::size_t FindSuffixInsertion(std::string_view line, std::string_view suffix);

// Where the revert rule erases the suffix from one line (its first occurrence), or npos.
std::size_t FindSuffixErasure(std::string_view line, std::string_view suffix);

// Applies one direction's rule to one line (without its line end).
std::string RewriteLine(std::string_view line, Direction direction, std::string_view suffix);

// Appends `line` to `output` with the direction's rule applied; true when the rule changed it.
bool AppendRewrittenLine(std::string_view line, Direction direction, std::string_view suffix,
                         std::string& output);

// Rewrites a whole file's bytes line by line. A line ends at LF; a CR right before that LF
// belongs to the line end, any other CR is an ordinary byte; a last line without LF counts.
// Every line is written with CR LF. Returns false, leaving `output` unspecified, when the input
// holds a NUL byte: such a file is no text and must not be rewritten.
// `lineChanged` tells whether the rule changed at least one line.
bool RewriteText(std::string_view input, Direction direction, std::string_view suffix,
                 std::string& output, bool& lineChanged);

// The state probe over a file's bytes: the first line that holds "URL" decides, and it answers
// whether that line holds the suffix. False when no line holds "URL".
bool TextCarriesSuffix(std::string_view input, std::string_view suffix);

// For lines too long to hold in memory: what the rules look at in one line (positions count from
// the line's first byte; kNowhere when absent), gathered from its pieces as they stream past.
constexpr std::uint64_t kNowhere = UINT64_MAX;

struct LineFacts {
    std::uint64_t length = 0;
    std::uint64_t urlKeyAt = kNowhere;      // "URL="
    std::uint64_t urlAt = kNowhere;         // "URL", what the probe looks for
    std::uint64_t helpSchemeAt = kNowhere;  // "ms-help"
    std::uint64_t suffixAt = kNowhere;      // first occurrence of the suffix
    std::uint64_t slashesAt = kNowhere;     // first "//"
    std::uint64_t hostEndAt = kNowhere;     // first '/', '?' or '#' after those slashes
};

class LineScanner {
public:
    // `suffix` must outlive the scanner.
    explicit LineScanner(std::string_view suffix);
    // The line's next bytes, without its line end.
    void Feed(std::string_view piece);
    const LineFacts& Facts() const { return m_facts; }

private:
    void Track(std::string_view part, std::string_view piece, std::uint64_t& at) const;

    std::string_view m_suffix;
    std::size_t m_longestPart;
    // The line's last bytes seen so far, one fewer than the longest part: a part that starts
    // in earlier pieces and ends in this one shows up in them followed by this piece's head.
    std::string m_tail;
    LineFacts m_facts;
};

// The same decisions as FindSuffixInsertion and FindSuffixErasure, from a line's facts.
std::uint64_t SuffixInsertion(const LineFacts& facts);
std::uint64_t SuffixErasure(const LineFacts& facts);

}  // namespace vostrane
