// The chunked rewrite and probe against the whole-text ones, with chunks so small that their
// boundaries fall inside every key, "//", the suffix and every CR LF.
#include "chunked_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using vostrane::Direction;

namespace {

// Checks the functions that see a text in pieces against those that take it whole, over a shared
// table of texts and a range of piece sizes. The streaming side needs two passes in order:
// SurveyText reads the source and fills a TextSurvey, the source is rewound, and
// WriteRewrittenText reads it again with that survey and writes to a sink. An in-memory source and
// sink stand at the two ends, and the source can fail at a chosen offset or hold other bytes after
// the rewind, which drives the error tests.
const std::string S = ".mirel.net:8090";

class MemorySource : public vostrane::ByteSource {
public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
    // At the end of the bytes this succeeds with got = 0, so the return value alone tells an error
    // from an end. What counts for m_failAt is where a read starts: with 10, a read from 7 can
    // still hand over bytes 7 to 13, and the next one fails.
    bool Read(char* buffer, std::size_t capacity, std::size_t& got) override {
        if (m_position >= m_failAt) return false;
        // Short reads, as a file may give them.
        got = std::min({capacity, m_bytes.size() - m_position, std::size_t{7}});
        std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        return true;
    }
    // The swap happens here, so the first pass sees the constructor's bytes and the second the new
    // ones. An empty m_afterRewind means no swap and cannot stand for a file that became empty.
    bool Rewind() override {
        m_position = 0;
        if (!m_afterRewind.empty()) m_bytes = m_afterRewind;
        return true;
    }
    std::size_t m_failAt = std::string::npos;
    std::string m_afterRewind;  // what the source holds once rewound: a file changed meanwhile

private:
    std::string m_bytes;
    std::size_t m_position = 0;
};

class StringSink : public vostrane::ByteSink {
public:
    bool Write(std::string_view bytes) override {
        m_bytes.append(bytes);
        ++m_writes;
        return true;
    }
    std::string m_bytes;
    // Number of Write calls, from which the long-line test tells chunk-sized output from a line
    // gathered whole or dribbled out.
    int m_writes = 0;
};

// Edge cases for both directions: no text, bare and mixed line ends, the suffix in the host, in
// the query and twice in a row, other schemes, a URL with no path, and ":809/", which matches the
// suffix up to its last character.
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
    "\x93\xfa\x96\x7b\r\nURL=http://h/\x95\x5c\r\nURL=http://h.mirel.net:809/\r\nURL=//h",
    "x\r\rURL=http:/\r/h/\r",
    "URL=http://" + std::string(40, 'h') + "/" + std::string(40, 'p') + "\nURL=" + std::string(30, '/'),
};

std::string Visible(const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

// Each CR and each LF ends a line here, so a CR LF also yields an empty line. An empty line still
// gets one round, through the max with 1, in which the scanner is asked for its facts without
// having been fed.
TEST(LineScanner, FindsWhatTheWholeLineSearchFindsWhereverThePiecesSplit) {
    std::vector<std::string> lines;
    for (const std::string& text : kTexts) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const std::string& line : lines) {
        for (std::size_t pieceSize = 1; pieceSize <= std::max<std::size_t>(line.size(), 1); ++pieceSize) {
            vostrane::LineScanner scanner(S);
            for (std::size_t at = 0; at < line.size(); at += pieceSize)
                scanner.Feed(std::string_view(line).substr(at, pieceSize));
            const vostrane::LineFacts& facts = scanner.Facts();
            // The two sides mark "not found" with different constants, so these must be paired
            // before positions are compared.
            auto same = [](std::uint64_t streamed, std::size_t whole) {
                return whole == std::string::npos ? streamed == vostrane::kNowhere : streamed == whole;
            };
            SCOPED_TRACE(line + " in pieces of " + std::to_string(pieceSize));
            EXPECT_EQ(facts.length, line.size());
            EXPECT_TRUE(same(vostrane::SuffixInsertion(facts), vostrane::FindSuffixInsertion(line, S)));
            EXPECT_TRUE(same(vostrane::SuffixErasure(facts), vostrane::FindSuffixErasure(line, S)));
            EXPECT_TRUE(same(facts.urlAt, line.find("URL")));
            EXPECT_TRUE(same(facts.suffixAt, line.find(S)));
        }
    }
}

TEST(ChunkedText, RewritesAndProbesExactlyAsTheWholeText) {
    for (const std::string& text : kTexts) {
        for (Direction direction : {Direction::Convert, Direction::Revert}) {
            std::string expected;
            bool expectedChange = false;
            ASSERT_TRUE(vostrane::RewriteText(text, direction, S, expected, expectedChange));
            // Runs past the text's length, so that a chunk holding the whole text with room to
            // spare is covered too.
            for (std::size_t chunk = 1; chunk <= text.size() + 2; ++chunk) {
                SCOPED_TRACE(Visible(text) + (direction == Direction::Convert ? " convert" : " revert") +
                             " in chunks of " + std::to_string(chunk));
                MemorySource source(text);
                vostrane::TextSurvey survey;
                ASSERT_TRUE(vostrane::SurveyText(source, direction, S, chunk, survey));
                EXPECT_TRUE(survey.isText);
                EXPECT_EQ(survey.lineChanged, expectedChange);
                // Compared with the bytes themselves, not with the flag RewriteText returns, so
                // the survey's two answers are checked independently.
                EXPECT_EQ(survey.bytesChange, expected != text);

                ASSERT_TRUE(source.Rewind());
                StringSink sink;
                ASSERT_TRUE(vostrane::WriteRewrittenText(source, direction, S, chunk, survey, sink));
                EXPECT_EQ(Visible(sink.m_bytes), Visible(expected));

                MemorySource probed(text);
                // Starts as the opposite of the right answer, so a probe that succeeds without
                // setting it is caught.
                bool carries = !vostrane::TextCarriesSuffix(text, S);
                ASSERT_TRUE(vostrane::StreamCarriesSuffix(probed, S, chunk, carries));
                EXPECT_EQ(carries, vostrane::TextCarriesSuffix(text, S));
            }
        }
    }
}

TEST(ChunkedText, LongLineGoesOutInChunkSizedWrites) {
    // One line of 100 chunks: written in about as many writes, never gathered whole.
    const std::size_t chunk = 64;
    const std::string text = "URL=http://h/" + std::string(100 * chunk, 'p') + "\r\n";
    MemorySource source(text);
    vostrane::TextSurvey survey;
    ASSERT_TRUE(vostrane::SurveyText(source, Direction::Convert, S, chunk, survey));
    ASSERT_EQ(survey.longLines.size(), 1u);
    ASSERT_TRUE(source.Rewind());
    StringSink sink;
    ASSERT_TRUE(vostrane::WriteRewrittenText(source, Direction::Convert, S, chunk, survey, sink));
    EXPECT_EQ(sink.m_bytes, "URL=http://h" + S + "/" + std::string(100 * chunk, 'p') + "\r\n");
    // The output is 6430 bytes, so writes of at most 64 bytes need at least 101. The upper bound
    // rules out passing on each 7-byte read as it comes, which would take over 900.
    EXPECT_GE(sink.m_writes, 100);
    EXPECT_LE(sink.m_writes, 200);
}

TEST(ChunkedText, NulByteAnywhereMeansNoText) {
    const std::string line = "URL=http://h/" + std::string(50, 'x');
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, line.size() - 1}) {
        std::string text = line + "\r\n" + line;
        // Puts the NUL in the second line: at its first byte, inside "http", or at the very last
        // byte of the text. The survey itself still succeeds, as nothing failed to be read; the
        // verdict is in isText.
        text[line.size() + 2 + at] = '\0';
        for (std::size_t chunk : {std::size_t{4}, std::size_t{16}, std::size_t{1000}}) {
            MemorySource source(text);
            vostrane::TextSurvey survey;
            ASSERT_TRUE(vostrane::SurveyText(source, Direction::Convert, S, chunk, survey));
            EXPECT_FALSE(survey.isText) << at << " " << chunk;
        }
    }
}

TEST(ChunkedText, ReadErrorsAndSourcesChangedBetweenThePassesFail) {
    const std::string text = "A=1\r\nURL=http://h/" + std::string(40, 'x') + "\r\nB=2\r\n";
    const std::size_t chunk = 8;
    // The text has 65 bytes and its URL line ends at 58. Offset 14 lies inside that line and stops
    // survey and probe alike; 64 stops the survey, which has to reach the end, but comes too late
    // to matter to the probe.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{14}, text.size() - 1}) {
        MemorySource source(text);
        source.m_failAt = failAt;
        vostrane::TextSurvey survey;
        EXPECT_FALSE(vostrane::SurveyText(source, Direction::Convert, S, chunk, survey)) << failAt;
        // The probe reads no further than its deciding line, so only an earlier error counts.
        bool carries = false;
        MemorySource probed(text);
        probed.m_failAt = failAt;
        EXPECT_EQ(vostrane::StreamCarriesSuffix(probed, S, chunk, carries), failAt > 60) << failAt;
    }

    // The long line moved, grew, or is gone: the writing pass must not follow a stale survey.
    for (const std::string& changed : {"A=12\r\nURL=http://h/" + std::string(40, 'x') + "\r\n",
                                       "A=1\r\nURL=http://h/" + std::string(41, 'x') + "\r\n",
                                       std::string("A=1\r\n")}) {
        MemorySource source(text);
        vostrane::TextSurvey survey;
        ASSERT_TRUE(vostrane::SurveyText(source, Direction::Convert, S, chunk, survey));
        // Set after the survey and before the rewind, so the survey describes the old text while
        // the writing pass reads the new one.
        source.m_afterRewind = changed;
        ASSERT_TRUE(source.Rewind());
        StringSink sink;
        EXPECT_FALSE(vostrane::WriteRewrittenText(source, Direction::Convert, S, chunk, survey, sink))
            << Visible(changed);
    }
}

}  // namespace
