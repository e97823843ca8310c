#pragma once
// The browsers' native messaging framing: each message a 4-byte length in this machine's byte
// order, then that many bytes of UTF-8 JSON. Pure: bytes in, messages out, no I/O.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrane::host {

// The longest message taken from the browser. A longer one is read past without being held.
constexpr std::uint32_t kMaxRequestBytes = std::uint32_t{1} << 20;
// Every reply stays below this: the browser takes no more than 1 MB from its host.
constexpr std::size_t kMaxReplyBytes = 1000000;

struct Frame {
    std::string body;  // the message, unless it was too long
    bool tooLong = false;
    std::uint32_t length = 0;  // what its prefix said
};

// Cuts a stream of bytes, as it comes, into the framed messages it holds. At most
// kMaxRequestBytes of a message are ever held, whatever its prefix claims.
class FrameDecoder {
public:
    // Takes the next bytes of the stream; every message they complete goes to `frames`. A
    // message too long is given as soon as its prefix is read, and its body then skipped.
    void Feed(std::string_view bytes, std::vector<Frame>& frames);
    // Whether the stream stopped inside a message (prefix or body): what came of it is dropped.
    bool MidMessage() const { return m_headerHave != 0 || m_inBody; }

private:
    unsigned char m_header[4] = {};
    std::size_t m_headerHave = 0;
    bool m_inBody = false;
    bool m_skipping = false;
    std::uint32_t m_remaining = 0;
    std::string m_body;
};

// `body` with its length prefix.
std::string EncodeFrame(std::string_view body);

}  // namespace vostrane::host
