// The pipeline's reading and writing: chunk boundaries inside every key, "//", the suffix and
// every CR LF change nothing; small files cost one read and one write; big ones stay bounded.
#include "vostrane/text_pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated_tree.h"
#include "memory_stream.h"

using vostrane::Direction;
using vostrane::testing::MemorySource;
using vostrane::testing::StringSink;

namespace {

// Bound as a reference, not copied. kTexts below is built from it while this file's globals are
// set up, so the string behind it has to be constructed by then.
const std::string& S = fixtures::kNetworkSuffix;

// Each entry puts something breakable where a chunk may end: lone, doubled and mixed CR and LF, a
// text with no final line end, the suffix present, doubled, inside a query or short of its last
// byte, a host with no slash behind it, long runs around a tab. A new special case in the parsing
// belongs here, since the first test tries every chunk size on each entry.
const std::vector<std::string> kTexts = {
    "",
    "\n",
    "\r\n\r\n",
    "\r",
    "[InternetShortcut]\r\nURL=http://host/dir/page.htm\r\nIconIndex=0\r\n",
    "[DEFAULT]\nBASEURL=http://host:8080/\n[InternetShortcut]\nURL=http://host:8080/a//b?q=1#f\n",
    "URL=http://host" + S + "/x\r\nURL=http://other/?q=" + S + "\r\nURL=http://h" + S + S + "/",
    "URL=ms-help://x/y\r\nURL=ms-help://x" + S + "/y\r\nurl=http://h/\r\nURL=file:///C:/a.htm\r\n",
    "URL=http://host\r\nURL=http://host?q=/x\rURL=http://h#t/\r\r\nURL=mailto:a@b\n\x1a",
    "\x93\xfa\x96\x7b\r\nURL=http://h/\x95\x5c\r\nURL=http://h" + S.substr(0, S.size() - 1) +
        "/\r\nURL=//h",
    "x\r\rURL=http:/\r/h/\r",
    "URL=http://h \t/\r\nURL=http://" + std::string(40, 'h') + "\t/" + std::string(40, 'p') +
        "\nURL=" + std::string(30, '/'),
};

// Spells line ends out so that a trace or a failed comparison shows which of CR and LF differs;
// other bytes pass through as they are.
std::string Visible(const std::string& text) {
    std::string shown;
    for (char c : text)
        shown += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    return shown;
}

struct PipelineRun {
    vostrane::TextSurvey survey;
    std::string written;
    bool carries = false;
};

// Runs all three operations on one pipeline. Survey has to come before Write, which is handed no
// source of its own and works from what Survey was given, so `source` must stay alive until Write
// returns. Failures are noted with EXPECT because ASSERT cannot be used in a function that returns
// a value.
PipelineRun RunWithChunks(const std::string& text, Direction direction, std::size_t chunk,
                          std::size_t readSize) {
    PipelineRun run;
    vostrane::TextPipeline pipeline(chunk);
    MemorySource source(text, readSize);
    EXPECT_TRUE(pipeline.Survey(source, direction, S, run.survey));
    StringSink sink;
    EXPECT_TRUE(pipeline.Write(direction, S, sink));
    run.written = sink.m_bytes;
    // Probe gets a fresh source, so it starts at the first byte whatever the two passes did to the
    // other one.
    MemorySource probed(text, readSize);
    vostrane::ProbeAnswer answer;
    EXPECT_TRUE(pipeline.Probe(probed, S, answer));
    run.carries = answer.carriesSuffix;
    return run;
}

TEST(TextPipeline, ChunkSizeAndShortReadsMakeNoDifference) {
    for (const std::string& text : kTexts) {
        for (Direction direction : {Direction::Convert, Direction::Revert}) {
            // The yardstick for the loop below: the default chunk size, and npos, the largest
            // size_t, as the read size, so that no read is cut short.
            const PipelineRun whole = RunWithChunks(
                text, direction, vostrane::TextPipeline::kDefaultChunkSize, std::string::npos);
            // Compares bytes, not addresses: a rewrite also turns LF ends into CR LF, so a text
            // can change although none of its addresses does.
            EXPECT_EQ(whole.survey.bytesChange, whole.written != text);
            // Starts at one byte, which puts a boundary between every two bytes, and ends past the
            // text's length, where a chunk holds it whole with room to spare. A text of 4 bytes is
            // tried with chunks of 1 to 6.
            for (std::size_t chunk = 1; chunk <= text.size() + 2; ++chunk) {
                SCOPED_TRACE(Visible(text) +
                             (direction == Direction::Convert ? " convert" : " revert") +
                             " in chunks of " + std::to_string(chunk));
                // With at most 7 bytes to a read, a larger chunk cannot be filled by a single one,
                // so short reads are tried along with the boundaries.
                const PipelineRun pieces = RunWithChunks(text, direction, chunk, 7);
                EXPECT_EQ(pieces.survey.lineChanged, whole.survey.lineChanged);
                EXPECT_EQ(pieces.survey.bytesChange, whole.survey.bytesChange);
                EXPECT_EQ(Visible(pieces.written), Visible(whole.written));
                EXPECT_EQ(pieces.carries, whole.carries);
            }
        }
    }
}

TEST(TextPipeline, SmallFileOfKnownSizeIsReadOnceAndWrittenOnce) {
    const std::string text = "[InternetShortcut]\r\nURL=http://h/\r\nIconIndex=0\r\n";
    vostrane::TextPipeline pipeline;
    MemorySource source(text);
    source.m_knownSize = text.size();
    vostrane::TextSurvey survey;
    ASSERT_TRUE(pipeline.Survey(source, Direction::Convert, S, survey));
    StringSink sink;
    ASSERT_TRUE(pipeline.Write(Direction::Convert, S, sink));
    // Counted after both passes: Survey spent no second read on finding the end, and Write worked
    // from the bytes already held.
    EXPECT_EQ(source.m_reads, 1);
    EXPECT_EQ(sink.m_writes, 1);
    EXPECT_EQ(sink.m_bytes, "[InternetShortcut]\r\nURL=http://h" + S + "/\r\nIconIndex=0\r\n");
}

TEST(TextPipeline, FileThatGrewSinceItsSizeWasTakenIsReadOn) {
    const std::string text = "URL=http://h/" + std::string(100, 'x') + "\r\nURL=http://g/\r\n";
    vostrane::TextPipeline pipeline(16);
    MemorySource source(text);
    // The text has 130 bytes. Stopping at the stated 10 would cut it after "URL=http:/", in the
    // middle of the "//", and lose the second line.
    source.m_knownSize = 10;
    vostrane::TextSurvey survey;
    ASSERT_TRUE(pipeline.Survey(source, Direction::Convert, S, survey));
    StringSink sink;
    ASSERT_TRUE(pipeline.Write(Direction::Convert, S, sink));
    EXPECT_EQ(sink.m_bytes,
              "URL=http://h" + S + "/" + std::string(100, 'x') + "\r\nURL=http://g" + S + "/\r\n");
}

TEST(TextPipeline, LongLineGoesOutInChunkSizedWrites) {
    // One line of 100 chunks: written in about as many writes, never gathered whole.
    const std::size_t chunk = 64;
    const std::string text = "URL=http://h/" + std::string(100 * chunk, 'p') + "\r\n";
    vostrane::TextPipeline pipeline(chunk);
    MemorySource source(text);
    vostrane::TextSurvey survey;
    ASSERT_TRUE(pipeline.Survey(source, Direction::Convert, S, survey));
    StringSink sink;
    ASSERT_TRUE(pipeline.Write(Direction::Convert, S, sink));
    EXPECT_EQ(sink.m_bytes, "URL=http://h" + S + "/" + std::string(100 * chunk, 'p') + "\r\n");
    // The 6400 bytes of path make about 100 writes of 64. The limits allow half and double that:
    // fewer would mean the line was gathered into larger pieces, more that it went out in crumbs.
    EXPECT_GE(sink.m_writes, 50);
    EXPECT_LE(sink.m_writes, 200);
}

TEST(TextPipeline, NulByteAnywhereMeansNoText) {
    const std::string line = "URL=http://h/" + std::string(50, 'x');
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, line.size() - 1}) {
        std::string text = line + "\r\n" + line;
        // A line has 63 bytes, so the NUL lands at byte 65, 70 or 127: the second line's first
        // byte, inside its "http", and the text's last byte. A complete URL line stands before it
        // each time, and still neither Survey nor Probe may call this text.
        text[line.size() + 2 + at] = '\0';
        for (std::size_t chunk : {std::size_t{4}, std::size_t{16}, std::size_t{1000}}) {
            vostrane::TextPipeline pipeline(chunk);
            MemorySource source(text);
            vostrane::TextSurvey survey;
            // A NUL is not a read error: the call succeeds, and only isText tells the caller to
            // leave the file alone.
            ASSERT_TRUE(pipeline.Survey(source, Direction::Convert, S, survey));
            EXPECT_FALSE(survey.isText) << at << " " << chunk;
            MemorySource probed(text);
            vostrane::ProbeAnswer answer;
            ASSERT_TRUE(pipeline.Probe(probed, S, answer));
            EXPECT_FALSE(answer.isText) << at << " " << chunk;
        }
    }
}

TEST(TextPipeline, ReadErrorsAndSourcesChangedBetweenThePassesFail) {
    const std::string text = "A=1\r\nURL=http://h/" + std::string(40, 'x') + "\r\nB=2\r\n";
    const std::size_t chunk = 8;
    // The text has 65 bytes. Byte 14 is the first slash of the "//", and the last one is the LF
    // behind "B=2".
    for (std::size_t failAt : {std::size_t{0}, std::size_t{14}, text.size() - 1}) {
        vostrane::TextPipeline pipeline(chunk);
        MemorySource source(text);
        source.m_failAt = failAt;
        vostrane::TextSurvey survey;
        EXPECT_FALSE(pipeline.Survey(source, Direction::Convert, S, survey)) << failAt;
        // The probe needs no more than its deciding line, so only an earlier error counts.
        MemorySource probed(text);
        probed.m_failAt = failAt;
        vostrane::ProbeAnswer answer;
        // The URL line ends with byte 59, so of the three positions only 64 lies behind it, and
        // only there does Probe succeed.
        EXPECT_EQ(pipeline.Probe(probed, S, answer), failAt > 60) << failAt;
    }

    // The long line moved, grew, or is gone: the writing pass must not follow a stale survey.
    for (const std::string& changed :
         {"A=12\r\nURL=http://h/" + std::string(40, 'x') + "\r\n",
          "A=1\r\nURL=http://h/" + std::string(41, 'x') + "\r\n", std::string("A=1\r\n")}) {
        vostrane::TextPipeline pipeline(chunk);
        MemorySource source(text);
        vostrane::TextSurvey survey;
        ASSERT_TRUE(pipeline.Survey(source, Direction::Convert, S, survey));
        // Swapped in after Survey has seen the original. The text is far longer than the 8-byte
        // chunk, so Write has to rewind and read again, and meets the changed bytes.
        source.m_afterRewind = changed;
        StringSink sink;
        EXPECT_FALSE(pipeline.Write(Direction::Convert, S, sink)) << Visible(changed);
    }
}

}  // namespace
