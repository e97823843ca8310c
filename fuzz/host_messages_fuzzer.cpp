// Feeds arbitrary bytes, as the stream a browser writes to the extension's host, through the
// host's framing, messages and passes, cut into pieces of the size the first byte says. Nothing
// here catches: a crash, a sanitizer's report or an exception that escapes is a finding, and so
// is a broken promise:
// - every message the stream completes gets exactly one reply, a whole frame of one JSON object
//   with a "type", below the browser's limit;
// - every report line is one JSON object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "session.h"

namespace {

using vostrane::host::kMaxReplyBytes;
using vostrane::host::kMaxRequestBytes;

void Require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

class CheckedReport : public vostrane::host::ReportSink {
public:
    bool Begin(const std::string&) override { return true; }
    bool Write(std::string_view line) override {
        Require(!line.empty() && line.back() == '\n', "a report line ends its line");
        Require(nlohmann::json::accept(line), "a report line is JSON");
        return true;
    }
};

std::uint32_t LengthAt(std::string_view bytes, std::size_t at) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, sizeof length);
    return length;
}

// How many messages the stream completes: prefixes, and bodies to their end.
std::size_t MessagesIn(std::string_view stream) {
    std::size_t count = 0;
    for (std::size_t at = 0; stream.size() - at >= 4;) {
        const std::uint32_t length = LengthAt(stream, at);
        // One too long is answered as soon as its prefix is read.
        if (length > kMaxRequestBytes) ++count;
        if (stream.size() - at - 4 < length) break;
        if (length <= kMaxRequestBytes) ++count;
        at += 4 + std::size_t(length);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    CheckedReport report;
    vostrane::host::Server server(report);
    std::string replies;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        replies += server.Feed(stream.substr(at, piece));
    server.End();

    std::size_t count = 0;
    for (std::size_t at = 0; at < replies.size(); ++count) {
        Require(replies.size() - at >= 4, "a reply is a whole frame");
        const std::uint32_t length = LengthAt(replies, at);
        Require(length < kMaxReplyBytes, "a reply is below the browser's limit");
        Require(replies.size() - at - 4 >= length, "a reply is a whole frame");
        const auto reply = nlohmann::json::parse(replies.substr(at + 4, length), nullptr, false);
        Require(reply.is_object() && reply.contains("type") && reply["type"].is_string(),
                "a reply is an object with a type");
        at += 4 + std::size_t(length);
    }
    Require(count == MessagesIn(stream), "every message gets one reply");
    return 0;
}
