#pragma once
// Rewriting and probing a text chunk by chunk, for files too big to hold whole. The rules and
// the results are those of RewriteText and TextCarriesSuffix; memory stays within about two
// chunks, however long a line is.
//
// A rewrite takes two passes over the source. The first (SurveyText) decides everything before
// a byte is written: whether the text holds a NUL byte, whether any line changes, whether the
// bytes change at all, and where the rule edits each line that is longer than a chunk, since
// such a line has to be searched to its end before its first byte can be written. The second
// (WriteRewrittenText) writes the rewritten text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_stream.h"
#include "line_rules.h"

namespace vostrane {

struct TextSurvey {
    bool isText = true;        // false when a NUL byte was met; the survey stops there
    bool lineChanged = false;  // the rule changes at least one line
    bool bytesChange = false;  // the rewritten bytes differ from the source's

    // A line longer than a chunk: where it starts, its length without the line end, and where
    // the rule inserts or erases the suffix (kNowhere when the line stays as it is).
    struct LongLine {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t editAt;
    };
    std::vector<LongLine> longLines;
};

// First pass, from the source's current position. False on a read error.
bool SurveyText(ByteSource& source, Direction direction, std::string_view suffix,
                std::size_t chunkSize, TextSurvey& survey);

// Second pass: writes the rewritten text to `sink` in writes of about a chunk. False on a read
// or write error, or when the source no longer matches its survey.
bool WriteRewrittenText(ByteSource& source, Direction direction, std::string_view suffix,
                        std::size_t chunkSize, const TextSurvey& survey, ByteSink& sink);

// The probe: reads up to the end of the first line that holds "URL" and tells whether that line
// holds the suffix. False on a read error.
bool StreamCarriesSuffix(ByteSource& source, std::string_view suffix, std::size_t chunkSize,
                         bool& carries);

}  // namespace vostrane
