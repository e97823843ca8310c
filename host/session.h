#pragma once
// The host's side of the conversation: each message from the extension answered, each pass's
// bookmarks routed by the stores' address rule and what became of them written to the
// profile's report. Pure apart from the report, which it is given.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framing.h"
#include "messages.h"

namespace vostrane::host {

// Where the report lines of one profile go.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Begins the lines of a pass for `profile`; false when its report cannot be written.
    virtual bool Begin(const std::string& profile) = 0;
    // One line with its line end; false when it did not reach the report.
    virtual bool Write(std::string_view line) = 0;
};

// A pass from its first route message to its summary.
struct OpenPass {
    // A change given to the extension, until it says what the browser did with it.
    struct Pending {
        std::vector<std::string> folders;
        std::string name;
    };
    std::string pass;
    std::string profile;
    Direction direction = Direction::Convert;
    std::array<int, 4> counts{};                       // by RewriteOutcome
    std::unordered_map<std::string, Pending> pending;  // by bookmark id
    bool reportWritten = true;
    // In Firefox, the addresses that carry tags: such a bookmark is left as it is.
    std::unordered_set<std::string> tagged;
};

// The addresses that carry tags in the Firefox profile where the add-on runs as `uuid`; none
// when that profile cannot be told or read.
using TagsLookup =
    std::function<std::optional<std::unordered_set<std::string>>(const std::string& uuid)>;

class Session {
public:
    // `tags` serves a pass whose route message names Firefox's add-on UUID.
    explicit Session(ReportSink& report, TagsLookup tags = {})
        : m_report(report), m_tags(std::move(tags)) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The reply to one message's body.
    std::string Answer(std::string_view body);
    // The reply to a message that was too long to be read.
    std::string AnswerTooLong(std::uint32_t length);
    // The browser closed the port: an open pass ends, interrupted.
    void End();

private:
    std::string Route(RouteRequest& request);
    std::string Record(OutcomeRequest& request);
    std::string Summarize(const SummaryRequest& request);
    // Ends the open pass: a change never reported is written as failed, then the summary.
    // Gives the pass's counts.
    std::array<int, 4> Close(bool interrupted);
    void WriteLine(std::string_view line);

    ReportSink& m_report;
    TagsLookup m_tags;
    std::optional<OpenPass> m_pass;
};

// Reads framed messages from the browser's bytes as they come and gives the framed replies.
class Server {
public:
    explicit Server(ReportSink& report, TagsLookup tags = {})
        : m_session(report, std::move(tags)) {}

    // The replies to every message `bytes` complete, framed.
    std::string Feed(std::string_view bytes);
    // The browser closed its end.
    void End() { m_session.End(); }

private:
    FrameDecoder m_decoder;
    Session m_session;
    std::vector<Frame> m_frames;
};

}  // namespace vostrane::host
