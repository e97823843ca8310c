/*
 * Answers the extension's messages and keeps the one pass that may be open at a time. Server turns
 * bytes into frames, hands each to Session, and frames the answers in the same order. A route
 * message opens a pass or continues it and decides each bookmark's fate; changes then wait in the
 * pass's pending map until an outcome message settles them. A summary, a route for another pass or
 * the end of the session closes the pass, which writes what is still pending as failed and then
 * the summary line.
 */
#include "session.h"

#include "address_rule.h"
#include "json_lines.h"

namespace vostrane::host {

namespace {

using Object = report::Object;

// Changes a pass may leave awaiting their outcome: the extension reports each batch's before
// it sends the next, so only one that never reports reaches this.
constexpr std::size_t kMaxPending = 100000;

// The browser's words for a managed bookmark it will not change.
constexpr std::string_view kManagedError = "Can't modify managed bookmarks.";

// Gives one line of JSON, with invalid UTF-8 replaced rather than an exception thrown.
std::string Dump(const Object& object) {
    return object.dump(-1, ' ', false, Object::error_handler_t::replace);
}

const char* CommandOf(Direction direction) {
    return direction == Direction::Convert ? "convert" : "revert";
}

Object ReplyHead(const char* type, const std::string& pass) {
    return Object{{"type", type}, {"pass", pass}};
}

// The code first, as the extension matches it; the phrase after it for people.
Object Refusal(const std::string& id, Reason reason) {
    return Object{{"id", id},
                  {"action", "refuse"},
                  {"code", ReasonCode(reason)},
                  {"reason", DescribeReason(reason)}};
}

// What a route reply holds besides its head and its results: room for the report flag and for
// the results' key and brackets.
constexpr std::size_t kReplyFrame = sizeof ",\"report\":false,\"results\":[]}";

// A reply of `type` for `pass`, with the fields the extension reads, then "report":false when
// the pass's report could not be written, then `rest` (which starts with a comma) when given.
std::string Reply(Object head, bool reportWritten, std::string_view rest = {}) {
    if (!reportWritten) head["report"] = false;
    std::string reply = Dump(head);
    // Takes off the head's closing brace so that `rest` can follow as further members. The results
    // are thus joined as text already dumped, whose sizes Route has counted, and are not built
    // into a second object.
    reply.pop_back();
    reply += rest;
    reply += '}';
    return reply;
}

Object BookmarkLine(const std::string& profile, const std::string& pass, const std::string& id,
                    const std::vector<std::string>& folders, const std::string& name,
                    RewriteOutcome outcome) {
    Object line{{"profile", profile}, {"pass", pass}};
    Object bookmark = report::BookmarkObject(folders, name);
    bookmark["id"] = id;
    line["bookmark"] = std::move(bookmark);
    line["outcome"] = report::Word(outcome);
    return line;
}

}  // namespace

std::string Session::Answer(std::string_view body) {
    Request request = ParseRequest(body);
    if (auto* rejection = std::get_if<Rejection>(&request)) return ErrorReply(*rejection);
    if (auto* route = std::get_if<RouteRequest>(&request)) return Route(*route);
    if (auto* outcome = std::get_if<OutcomeRequest>(&request)) return Record(*outcome);
    // The other three alternatives have been ruled out, so this get cannot throw.
    return Summarize(std::get<SummaryRequest>(request));
}

std::string Session::AnswerTooLong(std::uint32_t length) {
    return ErrorReply({ErrorCode::TooLong,
                       "a message of " + std::to_string(length) + " bytes is longer than " +
                           std::to_string(kMaxRequestBytes),
                       {}});
}

void Session::End() { Close(true); }

// Needs an open pass. One failed write marks the pass for good, so its later replies carry
// "report":false, but further lines are still tried.
void Session::WriteLine(std::string_view line) {
    if (!m_report.Write(line)) m_pass->reportWritten = false;
}

// Everything that can refuse the message comes before the first change of state. A refused route
// therefore leaves the open pass as it was, even when it asked for a new one.
std::string Session::Route(RouteRequest& request) {
    if (m_pass && m_pass->pass == request.pass &&
        (m_pass->profile != request.profile || m_pass->direction != request.direction))
        return ErrorReply({ErrorCode::BadMessage,
                           "a pass keeps the profile and direction it began with", request.pass});
    // Counts every bookmark of the message as if it would change, since the edits are not known
    // yet. With 98000 pending, 2000 more reach exactly 100000 and are taken; with 98001 they are
    // refused.
    if (m_pass && m_pass->pass == request.pass &&
        m_pass->pending.size() + request.bookmarks.size() > kMaxPending)
        return ErrorReply({ErrorCode::BadMessage,
                           "too many changes await their outcome: send the outcomes first",
                           request.pass});
    if (!m_pass || m_pass->pass != request.pass) {
        // Firefox moves no tags to a bookmark's new address: the pass must know which carry
        // them. The profile's record of the add-on may come a moment after the add-on starts;
        // the extension tries again.
        // Firefox's add-on must say which it is: without its UUID no pass could tell the tagged
        // bookmarks apart.
        std::optional<std::unordered_set<std::string>> tagged;
        // The lookup is set only when Firefox started the host; for other callers the set of
        // tagged addresses stays empty.
        if (m_tags) {
            if (request.addonUuid.empty())
                return ErrorReply({ErrorCode::BadMessage,
                                   "Firefox's add-on names no \"addon_uuid\"", request.pass});
            tagged = m_tags(request.addonUuid);
            if (!tagged)
                return ErrorReply({ErrorCode::TagsUnknown,
                                   "no Firefox profile of this user's records the add-on's UUID, "
                                   "or its bookmarks could not be read",
                                   request.pass});
        }
        // The earlier pass has to be closed before Begin, which closes the report file and may
        // open another: its last lines belong in its own profile's report.
        Close(true);
        m_pass.emplace();
        if (tagged) m_pass->tagged = std::move(*tagged);
        m_pass->pass = request.pass;
        m_pass->profile = request.profile;
        m_pass->direction = request.direction;
        // A report that cannot be opened does not stop the pass; the replies only say so.
        m_pass->reportWritten = m_report.Begin(request.profile);
    }

    // Each result in full while the rest still fit as refusals: the whole reply then stays
    // below the browser's limit whatever the addresses hold.
    std::vector<std::string> refusedForSize;
    std::size_t reserved = 0;
    for (const BookmarkToRoute& bookmark : request.bookmarks) {
        // The refusal each bookmark falls back on is made beforehand, as its size depends on the
        // id. The 1 added is for the comma.
        refusedForSize.push_back(Dump(Refusal(bookmark.id, Reason::ReplyTooLarge)));
        reserved += refusedForSize.back().size() + 1;
    }
    // The estimate errs on the high side: the head's closing brace is counted twice, and sizeof
    // includes the literal's terminator.
    std::size_t used = Dump(ReplyHead("route", request.pass)).size() + kReplyFrame;
    std::string results;
    for (std::size_t i = 0; i < request.bookmarks.size(); ++i) {
        BookmarkToRoute& bookmark = request.bookmarks[i];
        // From here `reserved` covers only the bookmarks after this one.
        reserved -= refusedForSize[i].size() + 1;

        const browsers::AddressEdit edit = browsers::EditAddress(bookmark.url, request.direction);
        Reason refusal = edit.refusal;
        // Only an address that would change is refused as managed or tagged; one that stays as it
        // is gets "keep". A bookmark that is both is reported as managed.
        if (refusal == Reason::None && edit.changes && bookmark.managed)
            refusal = Reason::ManagedBookmark;
        if (refusal == Reason::None && edit.changes && m_pass->tagged.count(bookmark.url))
            refusal = Reason::TaggedInFirefox;
        std::string result;
        if (refusal != Reason::None)
            result = Dump(Refusal(bookmark.id, refusal));
        else if (edit.changes)
            result = Dump(Object{{"id", bookmark.id}, {"action", "change"}, {"url", edit.edited}});
        else
            result = Dump(Object{{"id", bookmark.id}, {"action", "keep"}});
        // A result must leave room for refusals of all that follow. With 999700 used and 150
        // reserved, a result of 200 bytes makes 1000051 and is replaced by its refusal, while one
        // of 99 makes 999950 and stays.
        if (used + result.size() + 1 + reserved >= kMaxReplyBytes) {
            // Setting the reason as well sends the bookmark down the failed branch below;
            // otherwise it would wait as pending for a change the extension was never told to
            // make.
            refusal = Reason::ReplyTooLarge;
            result = std::move(refusedForSize[i]);
        }
        used += result.size() + 1;
        results += results.empty() ? "" : ",";
        results += result;

        if (refusal != Reason::None) {
            ++m_pass->counts[std::size_t(RewriteOutcome::Failed)];
            Object line = BookmarkLine(m_pass->profile, m_pass->pass, bookmark.id, bookmark.folders,
                                       bookmark.name, RewriteOutcome::Failed);
            report::AddReason(line, refusal);
            WriteLine(report::Line(line));
        } else if (edit.changes) {
            // The folders and name are kept for the report line that Record or Close writes later.
            // An id sent again while still pending replaces its entry.
            m_pass->pending[bookmark.id] = {std::move(bookmark.folders), std::move(bookmark.name)};
        } else {
            // Unchanged bookmarks are only counted; they get no line of their own in the report.
            ++m_pass->counts[std::size_t(RewriteOutcome::Unchanged)];
        }
    }
    return Reply(ReplyHead("route", request.pass), m_pass->reportWritten,
                 ",\"results\":[" + results + "]");
}

std::string Session::Record(OutcomeRequest& request) {
    if (!m_pass || m_pass->pass != request.pass)
        return ErrorReply({ErrorCode::UnknownPass, "no such pass is open", request.pass});
    int recorded = 0;
    for (const BrowserOutcome& outcome : request.outcomes) {
        const auto found = m_pass->pending.find(outcome.id);
        // Passes over ids that await nothing: those kept, refused, never routed or already
        // settled. An outcome sent twice is thus counted once, and "recorded" may be lower than
        // the number sent.
        if (found == m_pass->pending.end()) continue;
        const RewriteOutcome result = outcome.ok ? RewriteOutcome::Changed : RewriteOutcome::Failed;
        Object line = BookmarkLine(m_pass->profile, m_pass->pass, outcome.id, found->second.folders,
                                   found->second.name, result);
        if (!outcome.ok) {
            // The browser's words must match exactly to count as a managed bookmark. Either way
            // they are kept in the line.
            report::AddReason(line, outcome.error == kManagedError ? Reason::ManagedBookmark
                                                                   : Reason::BrowserRefused);
            line["browser_error"] = outcome.error;
        }
        WriteLine(report::Line(line));
        ++m_pass->counts[std::size_t(result)];
        // Erased last, because the line above is built from the entry's folders and name.
        m_pass->pending.erase(found);
        ++recorded;
    }
    Object head = ReplyHead("outcome", request.pass);
    head["recorded"] = recorded;
    return Reply(std::move(head), m_pass->reportWritten);
}

std::string Session::Summarize(const SummaryRequest& request) {
    if (!m_pass || m_pass->pass != request.pass)
        return ErrorReply({ErrorCode::UnknownPass, "no such pass is open", request.pass});
    const bool reportWritten = m_pass->reportWritten;
    const std::array<int, 4> counts = Close(false);
    Object head = ReplyHead("summary", request.pass);
    for (RewriteOutcome outcome :
         {RewriteOutcome::Changed, RewriteOutcome::Unchanged, RewriteOutcome::Failed})
        head[report::Word(outcome)] = counts[std::size_t(outcome)];
    return Reply(std::move(head), reportWritten);
}

// Writes each change without an outcome as failed, then the summary, so the counts include those
// failures. Does nothing and returns zeros when no pass is open, which lets End and Route call it
// freely.
std::array<int, 4> Session::Close(bool interrupted) {
    if (!m_pass) return {};
    OpenPass& pass = *m_pass;
    for (const auto& [id, pending] : pass.pending) {
        Object line = BookmarkLine(pass.profile, pass.pass, id, pending.folders, pending.name,
                                   RewriteOutcome::Failed);
        report::AddReason(line, Reason::NoOutcome);
        WriteLine(report::Line(line));
        ++pass.counts[std::size_t(RewriteOutcome::Failed)];
    }
    Object summary{{"command", CommandOf(pass.direction)}, {"dry_run", false}};
    report::AddOutcomeCounts(summary, pass.counts);
    // The key is present only when the pass ended without a summary message.
    if (interrupted) summary["interrupted"] = true;
    WriteLine(
        report::Line(Object{{"profile", pass.profile}, {"pass", pass.pass}, {"summary", summary}}));
    // Copied out because the reset destroys the pass, and `pass` refers into it. The reset comes
    // last, as WriteLine still uses m_pass.
    const std::array<int, 4> counts = pass.counts;
    m_pass.reset();
    return counts;
}

// Returns an empty string when the bytes complete no message; WriteOutput then writes nothing and
// succeeds, and the host reads on. A message too long is answered once its prefix is in, while its
// body may still be arriving.
std::string Server::Feed(std::string_view bytes) {
    m_frames.clear();
    m_decoder.Feed(bytes, m_frames);
    std::string replies;
    for (const Frame& frame : m_frames)
        replies += EncodeFrame(frame.tooLong ? m_session.AnswerTooLong(frame.length)
                                             : m_session.Answer(frame.body));
    return replies;
}

}  // namespace vostrane::host
