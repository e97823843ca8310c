#include "vostrane/text_pipeline.h"

#include <algorithm>
#include <cstring>

namespace vostrane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool HoldsNul(std::string_view bytes) {
    return std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

}  // namespace

// Splits a source into lines: a line ends at LF, a CR right before that LF belongs to the line
// end, any other CR is a byte of the line, and a last line without LF counts. A line that fits
// in the window together with its line end comes whole, a longer one in pieces. Which lines come
// whole depends on the bytes and the window alone, so two passes see the same long lines.
class LineReader {
public:
    enum class Kind { Line, LongLine, End, Error };
    enum class LineEnd { CrLf, Lf, None };

    // Begins a source. The window is a chunk, or less for a source known to be smaller: a
    // small file is then read in one piece and costs only its own size.
    void Start(ByteSource& source, std::size_t chunkSize) {
        m_source = &source;
        const std::uint64_t known = source.KnownSize();
        m_window = known == kUnknownSize || known >= chunkSize
                       ? std::max<std::size_t>(chunkSize, 1)
                       : std::max<std::size_t>(static_cast<std::size_t>(known) + 1, 1);
        if (m_window > m_capacity) {
            m_storage.reset(
                new char[m_window]);  // left uninitialised: untouched pages cost nothing
            m_capacity = m_window;
        }
        m_begin = m_end = 0;
        m_bufferOffset = 0;
        m_atEnd = m_failed = false;
    }

    // Begins the same source again; a source held whole is not read twice.
    bool Restart(std::size_t chunkSize) {
        if (m_bufferOffset == 0 && m_atEnd && !m_failed) {
            m_begin = 0;
            return true;
        }
        if (!m_source->Rewind()) return false;
        Start(*m_source, chunkSize);
        return true;
    }

    Kind Advance() {
        if (m_failed) return Kind::Error;
        std::size_t searched = 0;  // unread bytes known to hold no LF
        for (;;) {
            const char* unread = m_storage.get() + m_begin;
            const std::size_t available = m_end - m_begin;
            if (const void* lf = std::memchr(unread + searched, '\n', available - searched)) {
                const std::size_t length = static_cast<const char*>(lf) - unread;
                m_lineOffset = m_bufferOffset + m_begin;
                m_begin += length + 1;
                m_lineEnd = length > 0 && unread[length - 1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
                m_line = std::string_view(unread, m_lineEnd == LineEnd::CrLf ? length - 1 : length);
                return Kind::Line;
            }
            searched = available;
            if (m_atEnd) {
                if (available == 0) return Kind::End;
                m_lineOffset = m_bufferOffset + m_begin;
                m_begin = m_end;
                m_lineEnd = LineEnd::None;
                m_line = std::string_view(unread, available);
                return Kind::Line;
            }
            if (available == m_window) {
                m_lineOffset = m_bufferOffset + m_begin;
                m_heldCr = false;
                m_lineDone = false;
                return Kind::LongLine;
            }
            if (!Fill()) return Kind::Error;
        }
    }

    // After Line: the line without its line end.
    std::string_view Line() const { return m_line; }
    // After Line, or after the last piece of a long line: how the line ended in the source.
    LineEnd End() const { return m_lineEnd; }
    // After Line or LongLine: where the line starts in the source.
    std::uint64_t Offset() const { return m_lineOffset; }

    // After LongLine: the line's next piece, in order and without the line end. False once the
    // line is done, and on a read error (Failed()). A piece lives until the next call.
    bool NextPiece(std::string_view& piece) {
        for (;;) {
            if (m_lineDone || m_failed) return false;
            if (m_begin == m_end && !m_atEnd && !Fill()) return false;
            if (m_begin == m_end) {
                m_lineDone = !m_heldCr;
                m_lineEnd = LineEnd::None;
                if (m_lineDone) return false;
                m_heldCr = false;  // the source ends in it: no line end, a byte of the line
                piece = "\r";
                return true;
            }
            const char* unread = m_storage.get() + m_begin;
            const std::size_t available = m_end - m_begin;
            if (m_heldCr) {
                m_heldCr = false;
                if (unread[0] == '\n') {
                    ++m_begin;
                    m_lineEnd = LineEnd::CrLf;
                    m_lineDone = true;
                    return false;
                }
                piece = "\r";
                return true;
            }
            if (const void* lf = std::memchr(unread, '\n', available)) {
                const std::size_t length = static_cast<const char*>(lf) - unread;
                m_begin += length + 1;
                m_lineEnd = length > 0 && unread[length - 1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
                m_lineDone = true;
                piece = std::string_view(unread, m_lineEnd == LineEnd::CrLf ? length - 1 : length);
                return !piece.empty();
            }
            // A CR at the end of what has been read may start the line end: hold it back.
            m_heldCr = unread[available - 1] == '\r';
            m_begin = m_end;
            piece = std::string_view(unread, m_heldCr ? available - 1 : available);
            if (!piece.empty()) return true;
        }
    }

    bool Failed() const { return m_failed; }

    // The bytes not yet split into lines, for a reader that only looks for NUL bytes from here
    // on; false at the end or on a read error (Failed()).
    bool NextRawBytes(std::string_view& bytes) {
        if (m_begin == m_end && (m_atEnd || !Fill() || m_begin == m_end)) return false;
        bytes = std::string_view(m_storage.get() + m_begin, m_end - m_begin);
        m_begin = m_end;
        return true;
    }

private:
    // Moves the unread bytes to the front and reads until the window is full or the source
    // ends. A read that comes back short once the known size is in ends the source.
    bool Fill() {
        if (m_begin > 0) {
            std::memmove(m_storage.get(), m_storage.get() + m_begin, m_end - m_begin);
            m_bufferOffset += m_begin;
            m_end -= m_begin;
            m_begin = 0;
        }
        const std::uint64_t known = m_source->KnownSize();
        while (!m_atEnd && m_end < m_window) {
            const std::size_t asked = m_window - m_end;
            std::size_t got = 0;
            if (!m_source->Read(m_storage.get() + m_end, asked, got)) {
                m_failed = true;
                return false;
            }
            m_end += got;
            m_atEnd = got == 0 ||
                      (got < asked && known != kUnknownSize && m_bufferOffset + m_end >= known);
        }
        return true;
    }

    ByteSource* m_source = nullptr;
    std::unique_ptr<char[]> m_storage;
    std::size_t m_capacity = 0;
    std::size_t m_window = 0;
    std::size_t m_begin = 0;  // the unread bytes are [m_begin, m_end)
    std::size_t m_end = 0;
    std::uint64_t m_bufferOffset = 0;  // where the storage's first byte stands in the source
    bool m_atEnd = false;
    bool m_failed = false;

    std::string_view m_line;
    LineEnd m_lineEnd = LineEnd::None;
    std::uint64_t m_lineOffset = 0;
    bool m_heldCr = false;  // a long line's last piece so far ended in CR, held back
    bool m_lineDone = false;
};

TextPipeline::TextPipeline(std::size_t chunkSize)
    : m_chunkSize(std::max<std::size_t>(chunkSize, 1)), m_lines(std::make_unique<LineReader>()) {}

TextPipeline::~TextPipeline() = default;

void TextPipeline::SetChunkSize(std::size_t bytes) {
    m_chunkSize = std::max<std::size_t>(bytes, 1);
}

bool TextPipeline::Survey(ByteSource& source, Direction direction, std::string_view suffix,
                          TextSurvey& survey, LineChangeListener* listener) {
    survey = TextSurvey{};
    m_longLines.clear();
    LineScanner scanner(suffix);
    auto note = [&survey](std::uint64_t editAt, LineReader::LineEnd end) {
        survey.lineChanged |= editAt != kNowhere;
        survey.bytesChange |= editAt != kNowhere || end != LineReader::LineEnd::CrLf;
    };
    m_lines->Start(source, m_chunkSize);
    for (;;) {
        switch (m_lines->Advance()) {
        case LineReader::Kind::End: return true;
        case LineReader::Kind::Error: return false;
        case LineReader::Kind::Line: {
            const std::string_view line = m_lines->Line();
            if (HoldsNul(line)) {
                survey.isText = false;
                return true;
            }
            scanner.Reset();
            scanner.Feed(line);
            const std::uint64_t editAt = EditPoint(scanner.Facts(), direction);
            if (listener && editAt != kNowhere) listener->LineChanged(line, editAt);
            note(editAt, m_lines->End());
            break;
        }
        case LineReader::Kind::LongLine: {
            scanner.Reset();
            std::string_view piece;
            while (m_lines->NextPiece(piece)) {
                if (HoldsNul(piece)) {
                    survey.isText = false;
                    return true;
                }
                scanner.Feed(piece);
            }
            if (m_lines->Failed()) return false;
            const std::uint64_t editAt = EditPoint(scanner.Facts(), direction);
            m_longLines.push_back({m_lines->Offset(), scanner.Facts().length, editAt});
            note(editAt, m_lines->End());
            break;
        }
        }
    }
}

bool TextPipeline::Flush(ByteSink& sink) {
    const bool written = m_output.empty() || sink.Write(m_output);
    m_output.clear();
    return written;
}

bool TextPipeline::Write(Direction direction, std::string_view suffix, ByteSink& sink) {
    if (!m_lines->Restart(m_chunkSize)) return false;
    m_output.clear();
    LineScanner scanner(suffix);
    std::size_t nextLongLine = 0;
    for (;;) {
        if (m_output.size() >= m_chunkSize && !Flush(sink)) return false;
        switch (m_lines->Advance()) {
        case LineReader::Kind::End: return nextLongLine == m_longLines.size() && Flush(sink);
        case LineReader::Kind::Error: return false;
        case LineReader::Kind::Line: {
            const std::string_view line = m_lines->Line();
            scanner.Reset();
            scanner.Feed(line);
            AppendEdited(line, 0, true, EditPoint(scanner.Facts(), direction), direction, suffix,
                         m_output);
            m_output.append(kLineEnd);
            break;
        }
        case LineReader::Kind::LongLine: {
            if (nextLongLine == m_longLines.size() ||
                m_longLines[nextLongLine].offset != m_lines->Offset())
                return false;
            const LongLine& line = m_longLines[nextLongLine++];
            std::uint64_t position = 0;
            std::string_view piece;
            while (m_lines->NextPiece(piece)) {
                AppendEdited(piece, position, false, line.editAt, direction, suffix, m_output);
                position += piece.size();
                if (m_output.size() >= m_chunkSize && !Flush(sink)) return false;
            }
            if (m_lines->Failed() || position != line.length) return false;
            AppendEdited({}, position, true, line.editAt, direction, suffix, m_output);
            m_output.append(kLineEnd);
            break;
        }
        }
    }
}

bool TextPipeline::Probe(ByteSource& source, std::string_view suffix, ProbeAnswer& answer) {
    answer = ProbeAnswer{};
    LineScanner scanner(suffix);
    m_lines->Start(source, m_chunkSize);
    bool decided = false;
    auto decide = [&](const LineFacts& facts) {
        if (decided || !DecidesProbe(facts)) return;
        decided = true;
        answer.carriesSuffix = CarriesSuffix(facts);
    };
    // Lines matter up to the deciding one; after it only NUL bytes do.
    while (!decided) {
        switch (m_lines->Advance()) {
        case LineReader::Kind::End: return true;
        case LineReader::Kind::Error: return false;
        case LineReader::Kind::Line:
            answer.isText &= !HoldsNul(m_lines->Line());
            scanner.Reset();
            scanner.Feed(m_lines->Line());
            decide(scanner.Facts());
            break;
        case LineReader::Kind::LongLine: {
            scanner.Reset();
            std::string_view piece;
            while (m_lines->NextPiece(piece)) {
                answer.isText &= !HoldsNul(piece);
                scanner.Feed(piece);
            }
            if (m_lines->Failed()) return false;
            decide(scanner.Facts());
            break;
        }
        }
    }
    std::string_view rest;
    while (answer.isText && m_lines->NextRawBytes(rest)) answer.isText = !HoldsNul(rest);
    return true;
}

}  // namespace vostrane
