#pragma once
// Rewriting and probing a shortcut file's text, read from a byte source a chunk at a time.
// A file smaller than a chunk is read in one piece and its rewritten text written in one piece;
// a bigger one costs no more memory than about two chunks, however long its lines are.
//
// A rewrite takes two passes. The survey decides everything before a byte is written: whether
// the text holds a NUL byte, whether any line changes, whether the bytes change at all, and
// where the rule edits each line longer than a chunk, since such a line has to be searched to
// its end before its first byte can be written. The write then produces the rewritten text;
// when the survey held the whole source, it reads nothing again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vostrane/byte_stream.h"
#include "vostrane/line_rules.h"

namespace vostrane {

struct TextSurvey {
    bool isText = true;        // false when a NUL byte was met; the survey stops there
    bool lineChanged = false;  // the rule changes at least one line
    bool bytesChange = false;  // the rewritten bytes differ from the source's
};

struct ProbeAnswer {
    bool carriesSuffix = false;  // the first line holding "URL" holds the suffix
    bool isText = true;          // no NUL byte anywhere
};

// Told of each line that the rule changes, during a survey; lines longer than a chunk are not
// held whole and are left out.
class LineChangeListener {
public:
    virtual ~LineChangeListener() = default;
    virtual void LineChanged(std::string_view line, std::uint64_t editAt) = 0;
};

// Splits a source into lines while holding at most one chunk of it; defined in the source file.
class LineReader;

class TextPipeline {
public:
    static constexpr std::size_t kDefaultChunkSize = 8u << 20;

    explicit TextPipeline(std::size_t chunkSize = kDefaultChunkSize);
    ~TextPipeline();
    TextPipeline(const TextPipeline&) = delete;
    TextPipeline& operator=(const TextPipeline&) = delete;

    void SetChunkSize(std::size_t bytes);

    // First pass, from the source's start. False on a read error.
    bool Survey(ByteSource& source, Direction direction, std::string_view suffix,
                TextSurvey& survey, LineChangeListener* listener = nullptr);
    // Second pass over the source of the last survey: writes the rewritten text to `sink`.
    // False on a read or write error, or when the source no longer matches its survey.
    bool Write(Direction direction, std::string_view suffix, ByteSink& sink);

    // Reads the source to its end. False on a read error before the deciding line.
    bool Probe(ByteSource& source, std::string_view suffix, ProbeAnswer& answer);

private:
    // A line longer than a chunk: where it starts, its length without the line end, and where
    // the rule edits it (kNowhere when it stays as it is).
    struct LongLine {
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t editAt;
    };

    bool Flush(ByteSink& sink);

    std::size_t m_chunkSize;
    std::unique_ptr<LineReader> m_lines;
    std::vector<LongLine> m_longLines;
    std::string m_output;  // reused from file to file
};

}  // namespace vostrane
