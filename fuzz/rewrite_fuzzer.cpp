// Feeds arbitrary bytes to the line rules, the whole-text rewrite, the chunked rewrite and the
// probe, and stops at the first input that breaks one of their promises:
// - a text holding a NUL byte is refused, any other is rewritten;
// - every line ends in CR LF afterwards, and the lines are those of the input, split at LF with
//   a CR right before the LF belonging to the line end;
// - a line changes exactly when the rule says so, and only by the suffix inserted at the end of
//   the host and port or its first occurrence erased; every other byte passes through;
// - convert is idempotent, and revert after convert gives back every line the convert changed;
// - the chunked rewrite and probe, with any chunk size and any pattern of short reads, give the
//   same answers and bytes as the whole-text ones, and so does the line scanner for a line fed
//   in pieces.
// The first input byte picks the chunk size and the read sizes; the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_stream.h"
#include "chunked_text.h"
#include "line_rules.h"
#include "network_suffix.h"

namespace {

using vostrane::Direction;

void Require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

class MemorySource : public vostrane::ByteSource {
public:
    MemorySource(std::string_view bytes, std::size_t readSize) : m_bytes(bytes), m_readSize(readSize) {}
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override {
        got = std::min({capacity, m_bytes.size() - m_position, m_readSize});
        std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        return true;
    }
    bool Rewind() override {
        m_position = 0;
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_readSize;
    std::size_t m_position = 0;
};

class StringSink : public vostrane::ByteSink {
public:
    bool Write(std::string_view bytes) override {
        m_bytes.append(bytes);
        return true;
    }
    std::string m_bytes;
};

std::vector<std::string_view> InputLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return lines;
}

// Output lines: every one must end in CR LF.
std::vector<std::string_view> OutputLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        Require(lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r', "every line ends in CR LF");
        lines.push_back(text.substr(0, lf - 1));
        text.remove_prefix(lf + 1);
    }
    return lines;
}

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What a changed line may look like, against the line it came from.
void CheckEdit(std::string_view before, std::string_view after, Direction direction, std::string_view suffix) {
    Require(Holds(before, "URL=") && !Holds(before, "ms-help"), "only URL lines without ms-help change");
    if (direction == Direction::Convert) {
        const std::size_t at = vostrane::FindSuffixInsertion(before, suffix);
        Require(at != std::string_view::npos, "a changed line has an insertion point");
        Require(!Holds(before, suffix), "a converted line did not hold the suffix");
        const std::size_t slashes = before.find("//");
        Require(slashes != std::string_view::npos && at >= slashes + 2, "the suffix goes behind the //");
        Require(before.substr(slashes + 2, at - slashes - 2).find_first_of("/?#") == std::string_view::npos &&
                    (at == before.size() || std::strchr("/?#", before[at])),
                "the suffix goes at the end of host and port");
        Require(after == std::string(before.substr(0, at)).append(suffix).append(before.substr(at)),
                "convert inserts the suffix and nothing else");
    } else {
        const std::size_t at = before.find(suffix);
        Require(at != std::string_view::npos, "a reverted line held the suffix");
        Require(after == std::string(before.substr(0, at)).append(before.substr(at + suffix.size())),
                "revert erases the first suffix and nothing else");
    }
}

std::string RewriteInChunks(std::string_view text, Direction direction, std::string_view suffix,
                            std::size_t chunk, std::size_t readSize, vostrane::TextSurvey& survey) {
    MemorySource source(text, readSize);
    Require(vostrane::SurveyText(source, direction, suffix, chunk, survey), "a survey of memory succeeds");
    if (!survey.isText) return {};
    Require(source.Rewind(), "rewind");
    StringSink sink;
    Require(vostrane::WriteRewrittenText(source, direction, suffix, chunk, survey, sink),
            "a chunked rewrite of memory succeeds");
    return sink.m_bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 48;
    const std::size_t readSize = 1 + data[0] / 48;  // 1 to 6 bytes at a time
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& suffix = g_strNetworkSuffix;
    const bool holdsNul = Holds(text, std::string_view("\0", 1));
    const std::vector<std::string_view> lines = InputLines(text);

    std::string converted;
    for (Direction direction : {Direction::Convert, Direction::Revert}) {
        std::string output;
        bool lineChanged = false;
        const bool isText = vostrane::RewriteText(text, direction, suffix, output, lineChanged);
        Require(isText == !holdsNul, "a text is refused exactly when it holds a NUL byte");

        vostrane::TextSurvey survey;
        const std::string chunked = RewriteInChunks(text, direction, suffix, chunk, readSize, survey);
        Require(survey.isText == isText, "chunked: refused exactly as the whole text");
        if (!isText) continue;
        Require(chunked == output, "chunked: the same bytes as the whole text");
        Require(survey.lineChanged == lineChanged, "chunked: the same changed flag");
        Require(survey.bytesChange == (output != text), "chunked: knows whether the bytes change");

        const std::vector<std::string_view> outputLines = OutputLines(output);
        Require(outputLines.size() == lines.size(), "as many lines out as in");
        bool anyChanged = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool changed = outputLines[i] != lines[i];
            const std::size_t edit = direction == Direction::Convert
                                         ? vostrane::FindSuffixInsertion(lines[i], suffix)
                                         : vostrane::FindSuffixErasure(lines[i], suffix);
            Require(changed == (edit != std::string_view::npos), "a line changes exactly when the rule edits it");
            Require(vostrane::RewriteLine(lines[i], direction, suffix) == outputLines[i],
                    "a text is rewritten line by line");
            if (changed) CheckEdit(lines[i], outputLines[i], direction, suffix);
            anyChanged |= changed;
        }
        Require(anyChanged == lineChanged, "the changed flag tells whether a line changed");
        if (direction == Direction::Convert) converted = output;
    }

    if (!holdsNul) {
        std::string again, reverted;
        bool changed = true;
        vostrane::RewriteText(converted, Direction::Convert, suffix, again, changed);
        Require(again == converted && !changed, "convert is idempotent");
        vostrane::RewriteText(converted, Direction::Revert, suffix, reverted, changed);
        const std::vector<std::string_view> convertedLines = OutputLines(converted);
        const std::vector<std::string_view> revertedLines = OutputLines(reverted);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (convertedLines[i] != lines[i])
                Require(revertedLines[i] == lines[i], "revert gives back every line convert changed");
    }

    // The probe: the first line holding "URL" decides.
    bool expected = false;
    for (std::string_view line : lines)
        if (Holds(line, "URL")) {
            expected = Holds(line, suffix);
            break;
        }
    Require(vostrane::TextCarriesSuffix(text, suffix) == expected, "probe: the first line holding URL decides");
    MemorySource probed(text, readSize);
    bool carries = !expected;
    Require(vostrane::StreamCarriesSuffix(probed, suffix, chunk, carries) && carries == expected,
            "chunked probe: the same answer");

    // The line scanner, fed each line in pieces of the chunk size.
    for (std::string_view line : lines) {
        vostrane::LineScanner scanner(suffix);
        for (std::size_t at = 0; at < line.size(); at += chunk) scanner.Feed(line.substr(at, chunk));
        const vostrane::LineFacts& facts = scanner.Facts();
        auto same = [](std::uint64_t streamed, std::size_t whole) {
            return whole == std::string_view::npos ? streamed == vostrane::kNowhere : streamed == whole;
        };
        Require(same(vostrane::SuffixInsertion(facts), vostrane::FindSuffixInsertion(line, suffix)),
                "scanner: the same insertion point");
        Require(same(vostrane::SuffixErasure(facts), vostrane::FindSuffixErasure(line, suffix)),
                "scanner: the same erasure point");
        Require(same(facts.urlAt, line.find("URL")) && same(facts.suffixAt, line.find(suffix)),
                "scanner: the same first URL and suffix");
    }
    return 0;
}
