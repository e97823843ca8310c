#pragma once
// The messages between the extension and its host (docs/native-host.md), read and checked
// before anything acts on them. Pure: a message's text in, what it asks or why it is refused out.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vostrane/line_rules.h"

namespace vostrane::host {

// The most bookmarks one route message, or outcomes one outcome message, may hold: a reply to
// any of them fits below the browser's limit even when each result must be refused.
constexpr std::size_t kMaxBatch = 2000;

// Why a message was refused, answered as an error message.
enum class ErrorCode {
    TooLong,             // longer than kMaxRequestBytes
    NotJson,             // not JSON, or not UTF-8
    BadMessage,          // not an object, a field missing, of the wrong type or value
    BadToken,            // a profile, pass or bookmark id outside the tokens' alphabet or length
    UnknownType,         // none of the types the host serves
    UnknownPass,         // an outcome or summary for a pass that is not open
    OriginRefused,       // the extension that started the host is not allowed to
    ManifestUnreadable,  // the host's manifest could not be read
    TagsUnknown,         // Firefox's profile of the add-on that sent it is not yet to be found
};

const char* CodeOf(ErrorCode code);

struct Rejection {
    ErrorCode code = ErrorCode::BadMessage;
    std::string message;  // for the extension's developer
    std::string pass;     // when the message named a valid one
};

struct BookmarkToRoute {
    std::string id;
    std::string url;
    std::string name;
    std::vector<std::string> folders;  // outermost first
    bool managed = false;              // the administrator's policy holds it
};

struct RouteRequest {
    Direction direction = Direction::Convert;
    std::string profile;
    std::string pass;
    // Firefox's add-on only: its UUID in the profile it runs in, which tells the profile.
    std::string addonUuid;
    std::vector<BookmarkToRoute> bookmarks;
};

struct BrowserOutcome {
    std::string id;
    bool ok = false;
    std::string error;  // the browser's own words, when not ok
};

struct OutcomeRequest {
    std::string pass;
    std::vector<BrowserOutcome> outcomes;
};

struct SummaryRequest {
    std::string pass;
};

using Request = std::variant<RouteRequest, OutcomeRequest, SummaryRequest, Rejection>;

// Whether `token` may name a profile, a pass or a bookmark: 1 to 64 of A-Z, a-z, 0-9, '_', '-'.
bool IsToken(std::string_view token);

// What the message `body` asks, or why it is refused.
Request ParseRequest(std::string_view body);

// The error message that answers `rejection`.
std::string ErrorReply(const Rejection& rejection);

}  // namespace vostrane::host
