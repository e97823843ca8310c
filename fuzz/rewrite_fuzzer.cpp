// Feeds arbitrary bytes to the text pipeline and stops at the first input that breaks one of
// its promises, checked against a plain model of the rules written here:
// - a text holding a NUL byte is refused, any other is rewritten;
// - every line ends in CR LF afterwards, and the lines are those of the input, split at LF with
//   a CR right before the LF belonging to the line end;
// - each line is rewritten exactly as the model says: the suffix inserted at the end of host
//   and port, or its first occurrence erased, and every other byte passed through;
// - convert is idempotent, and revert after convert gives back every line the convert changed;
// - the probe answers as the model's first line holding "URL" says;
// - any chunk size and any pattern of short reads give the same answers and bytes.
// The first input byte picks the chunk size and the read sizes; the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "generated_tree.h"
#include "memory_stream.h"
#include "vostrane/text_pipeline.h"

namespace {

using vostrane::Direction;
using vostrane::testing::MemorySource;
using vostrane::testing::StringSink;

void Require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string_view> InputLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return lines;
}

std::string ModelLine(std::string_view line, Direction direction, std::string_view suffix) {
    std::string out(line);
    if (!Holds(line, "URL=") || Holds(line, "ms-help")) return out;
    if (direction == Direction::Revert) {
        const std::size_t at = line.find(suffix);
        if (at != std::string_view::npos) out.erase(at, suffix.size());
        return out;
    }
    const std::size_t slashes = line.find("//");
    if (Holds(line, suffix) || slashes == std::string_view::npos) return out;
    std::size_t at = slashes + 2;
    while (at < line.size() && static_cast<unsigned char>(line[at]) >= 0x21 &&
           !std::strchr("/?#", line[at]))
        ++at;
    return out.insert(at, suffix);
}

std::string ModelText(std::string_view text, Direction direction, std::string_view suffix) {
    std::string out;
    for (std::string_view line : InputLines(text))
        out += ModelLine(line, direction, suffix) + "\r\n";
    return out;
}

bool ModelProbe(std::string_view text, std::string_view suffix) {
    for (std::string_view line : InputLines(text))
        if (Holds(line, "URL")) return Holds(line, suffix);
    return false;
}

struct Rewritten {
    vostrane::TextSurvey survey;
    std::string bytes;
};

Rewritten Rewrite(std::string_view text, Direction direction, std::size_t chunk,
                  std::size_t readSize) {
    vostrane::TextPipeline pipeline(chunk);
    MemorySource source(std::string(text), readSize);
    source.m_knownSize = text.size();
    Rewritten result;
    Require(pipeline.Survey(source, direction, fixtures::kNetworkSuffix, result.survey),
            "a survey of memory succeeds");
    if (!result.survey.isText) return result;
    StringSink sink;
    Require(pipeline.Write(direction, fixtures::kNetworkSuffix, sink),
            "a rewrite of memory succeeds");
    result.bytes = sink.m_bytes;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 48;
    const std::size_t readSize = 1 + data[0] / 48;  // 1 to 6 bytes at a time
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& suffix = fixtures::kNetworkSuffix;
    const bool holdsNul = Holds(text, std::string_view("\0", 1));
    const std::vector<std::string_view> lines = InputLines(text);

    std::string converted;
    for (Direction direction : {Direction::Convert, Direction::Revert}) {
        const Rewritten whole =
            Rewrite(text, direction, vostrane::TextPipeline::kDefaultChunkSize, size);
        const Rewritten pieces = Rewrite(text, direction, chunk, readSize);
        Require(whole.survey.isText == !holdsNul,
                "a text is refused exactly when it holds a NUL byte");
        Require(pieces.survey.isText == whole.survey.isText, "chunks: refused exactly as whole");
        if (holdsNul) continue;
        const std::string expected = ModelText(text, direction, suffix);
        Require(whole.bytes == expected, "each line rewritten as the model says, ending in CR LF");
        Require(pieces.bytes == expected, "chunks: the same bytes");
        Require(pieces.survey.lineChanged == whole.survey.lineChanged,
                "chunks: the same changed flag");
        Require(whole.survey.bytesChange == (expected != text),
                "the survey knows whether the bytes change");
        bool anyChanged = false;
        for (std::string_view line : lines)
            anyChanged |= ModelLine(line, direction, suffix) != line;
        Require(whole.survey.lineChanged == anyChanged,
                "the changed flag tells whether a line changed");
        if (direction == Direction::Convert) converted = whole.bytes;
    }

    if (!holdsNul) {
        const Rewritten again = Rewrite(converted, Direction::Convert, chunk, readSize);
        Require(again.bytes == converted && !again.survey.lineChanged, "convert is idempotent");
        const Rewritten reverted = Rewrite(converted, Direction::Revert, chunk, readSize);
        const std::vector<std::string_view> convertedLines = InputLines(converted);
        const std::vector<std::string_view> revertedLines = InputLines(reverted.bytes);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (convertedLines[i] != lines[i])
                Require(revertedLines[i] == lines[i],
                        "revert gives back every line convert changed");
    }

    vostrane::TextPipeline pipeline(chunk);
    for (std::size_t reads : {readSize, size}) {
        MemorySource probed{std::string(text), reads};
        probed.m_knownSize = text.size();
        vostrane::ProbeAnswer answer;
        Require(pipeline.Probe(probed, suffix, answer), "a probe of memory succeeds");
        Require(answer.carriesSuffix == ModelProbe(text, suffix),
                "probe: the first line holding URL decides");
        Require(answer.isText == !holdsNul, "probe: no text exactly when a NUL byte is there");
    }
    return 0;
}
