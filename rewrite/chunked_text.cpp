#include "chunked_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vostrane {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

enum class LineEnd { CrLf, Lf, None };

bool HoldsNul(std::string_view bytes) {
    return std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

// Splits a source into lines by the rules of RewriteText while holding at most one chunk of it:
// a line that fits in a chunk together with its line end comes whole, a longer one in pieces.
// Which lines come whole depends on the bytes alone, so two passes over the same bytes see the
// same long lines.
class ChunkedLines {
public:
    enum class Kind { Line, LongLine, End, Error };

    ChunkedLines(ByteSource& source, std::size_t chunkSize)
        : m_source(source), m_buffer(std::max<std::size_t>(chunkSize, 1), '\0') {}

    Kind Advance() {
        if (m_failed) return Kind::Error;
        std::size_t searched = 0;  // unread bytes known to hold no LF
        for (;;) {
            const char* unread = m_buffer.data() + m_begin;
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
            if (available == m_buffer.size()) {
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
            const char* unread = m_buffer.data() + m_begin;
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

private:
    // Moves the unread bytes to the front and reads until the buffer is full or the source ends.
    bool Fill() {
        if (m_begin > 0) {
            std::memmove(&m_buffer[0], &m_buffer[m_begin], m_end - m_begin);
            m_bufferOffset += m_begin;
            m_end -= m_begin;
            m_begin = 0;
        }
        while (!m_atEnd && m_end < m_buffer.size()) {
            std::size_t got = 0;
            if (!m_source.Read(&m_buffer[m_end], m_buffer.size() - m_end, got)) {
                m_failed = true;
                return false;
            }
            m_atEnd = got == 0;
            m_end += got;
        }
        return true;
    }

    ByteSource& m_source;
    std::string m_buffer;
    std::size_t m_begin = 0;  // the unread bytes are [m_begin, m_end)
    std::size_t m_end = 0;
    std::uint64_t m_bufferOffset = 0;  // where m_buffer[0] stands in the source
    bool m_atEnd = false;
    bool m_failed = false;

    std::string_view m_line;
    LineEnd m_lineEnd = LineEnd::None;
    std::uint64_t m_lineOffset = 0;
    bool m_heldCr = false;  // a long line's last piece so far ended in CR, held back
    bool m_lineDone = false;
};

// Collects output into writes of about a chunk; bigger pieces go out as they are.
class ChunkedWriter {
public:
    ChunkedWriter(ByteSink& sink, std::size_t chunkSize, std::size_t longestLineGrowth)
        : m_sink(sink), m_chunkSize(chunkSize) {
        m_pending.reserve(chunkSize + longestLineGrowth);
    }

    bool Put(std::string_view bytes) {
        if (m_pending.size() + bytes.size() > m_chunkSize) {
            if (!Flush()) return false;
            if (bytes.size() >= m_chunkSize) return m_sink.Write(bytes);
        }
        m_pending.append(bytes);
        return true;
    }

    // A line that fits in a chunk, rewritten straight into the pending output.
    bool PutLine(std::string_view line, Direction direction, std::string_view suffix) {
        if (m_pending.size() + line.size() + suffix.size() + kLineEnd.size() > m_chunkSize &&
            !Flush())
            return false;
        AppendRewrittenLine(line, direction, suffix, m_pending);
        m_pending.append(kLineEnd);
        return true;
    }

    bool Flush() {
        const bool written = m_pending.empty() || m_sink.Write(m_pending);
        m_pending.clear();
        return written;
    }

private:
    ByteSink& m_sink;
    std::size_t m_chunkSize;
    std::string m_pending;
};

// Writes one piece of a long line that starts `position` bytes into the line, with the
// direction's edit at `editAt` applied where it falls into this piece.
bool PutEditedPiece(ChunkedWriter& writer, std::string_view piece, std::uint64_t position,
                    std::uint64_t editAt, Direction direction, std::string_view suffix) {
    const std::uint64_t end = position + piece.size();
    if (direction == Direction::Convert) {
        if (editAt < position || editAt >= end) return writer.Put(piece);
        const std::size_t at = static_cast<std::size_t>(editAt - position);
        return writer.Put(piece.substr(0, at)) && writer.Put(suffix) && writer.Put(piece.substr(at));
    }
    if (editAt == kNowhere || editAt >= end || editAt + suffix.size() <= position)
        return writer.Put(piece);
    const std::size_t from = static_cast<std::size_t>(std::max(editAt, position) - position);
    const std::size_t to = static_cast<std::size_t>(std::min(editAt + suffix.size(), end) - position);
    return writer.Put(piece.substr(0, from)) && writer.Put(piece.substr(to));
}

}  // namespace

bool SurveyText(ByteSource& source, Direction direction, std::string_view suffix,
                std::size_t chunkSize, TextSurvey& survey) {
    survey = TextSurvey{};
    auto note = [&survey](bool changed, LineEnd end) {
        survey.lineChanged |= changed;
        survey.bytesChange |= changed || end != LineEnd::CrLf;
    };
    ChunkedLines lines(source, chunkSize);
    for (;;) {
        switch (lines.Advance()) {
        case ChunkedLines::Kind::End:
            return true;
        case ChunkedLines::Kind::Error:
            return false;
        case ChunkedLines::Kind::Line: {
            const std::string_view line = lines.Line();
            if (HoldsNul(line)) {
                survey.isText = false;
                return true;
            }
            const std::size_t editAt = direction == Direction::Convert
                                           ? FindSuffixInsertion(line, suffix)
                                           : FindSuffixErasure(line, suffix);
            note(editAt != std::string_view::npos, lines.End());
            break;
        }
        case ChunkedLines::Kind::LongLine: {
            LineScanner scanner(suffix);
            std::string_view piece;
            while (lines.NextPiece(piece)) {
                if (HoldsNul(piece)) {
                    survey.isText = false;
                    return true;
                }
                scanner.Feed(piece);
            }
            if (lines.Failed()) return false;
            const LineFacts& facts = scanner.Facts();
            const std::uint64_t editAt = direction == Direction::Convert ? SuffixInsertion(facts)
                                                                         : SuffixErasure(facts);
            survey.longLines.push_back({lines.Offset(), facts.length, editAt});
            note(editAt != kNowhere, lines.End());
            break;
        }
        }
    }
}

bool WriteRewrittenText(ByteSource& source, Direction direction, std::string_view suffix,
                        std::size_t chunkSize, const TextSurvey& survey, ByteSink& sink) {
    ChunkedLines lines(source, chunkSize);
    ChunkedWriter writer(sink, chunkSize, suffix.size() + kLineEnd.size());
    std::size_t nextLongLine = 0;
    for (;;) {
        switch (lines.Advance()) {
        case ChunkedLines::Kind::End:
            return nextLongLine == survey.longLines.size() && writer.Flush();
        case ChunkedLines::Kind::Error:
            return false;
        case ChunkedLines::Kind::Line:
            if (!writer.PutLine(lines.Line(), direction, suffix)) return false;
            break;
        case ChunkedLines::Kind::LongLine: {
            if (nextLongLine == survey.longLines.size() ||
                survey.longLines[nextLongLine].offset != lines.Offset())
                return false;
            const TextSurvey::LongLine& line = survey.longLines[nextLongLine++];
            std::uint64_t position = 0;
            std::string_view piece;
            while (lines.NextPiece(piece)) {
                if (!PutEditedPiece(writer, piece, position, line.editAt, direction, suffix))
                    return false;
                position += piece.size();
            }
            if (lines.Failed() || position != line.length) return false;
            if (direction == Direction::Convert && line.editAt == line.length &&
                !writer.Put(suffix))
                return false;
            if (!writer.Put(kLineEnd)) return false;
            break;
        }
        }
    }
}

bool StreamCarriesSuffix(ByteSource& source, std::string_view suffix, std::size_t chunkSize,
                         bool& carries) {
    carries = false;
    ChunkedLines lines(source, chunkSize);
    for (;;) {
        switch (lines.Advance()) {
        case ChunkedLines::Kind::End:
            return true;
        case ChunkedLines::Kind::Error:
            return false;
        case ChunkedLines::Kind::Line:
            if (lines.Line().find("URL") != std::string_view::npos) {
                carries = lines.Line().find(suffix) != std::string_view::npos;
                return true;
            }
            break;
        case ChunkedLines::Kind::LongLine: {
            LineScanner scanner(suffix);
            std::string_view piece;
            while (lines.NextPiece(piece)) scanner.Feed(piece);
            if (lines.Failed()) return false;
            if (scanner.Facts().urlAt != kNowhere) {
                carries = scanner.Facts().suffixAt != kNowhere;
                return true;
            }
            break;
        }
        }
    }
}

}  // namespace vostrane
