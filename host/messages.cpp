/*
 * Turns the text of one message into a typed request, or into a rejection that says what is wrong
 * with it. ParseRequest checks the JSON first, then the type, then the pass, and only then hands
 * over to the parser for that type. The first problem found refuses the whole message, so a caller
 * never gets part of a batch. Once the pass has proved to be a token, rejections carry it, and
 * ErrorReply echoes it so that the sender can match the error to its pass. No state is kept
 * between messages.
 */
#include "messages.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "whole_file.h"

namespace vostrane::host {

namespace {

using json = nlohmann::json;
using browsers::Member;

constexpr std::size_t kMaxTokenLength = 64;

Rejection Refuse(ErrorCode code, std::string message, std::string pass = {}) {
    return Rejection{code, std::move(message), std::move(pass)};
}

// The string member `key`; false when it is missing or not a string.
bool StringMember(const json& object, const char* key, std::string& value) {
    const json* member = Member(&object, key);
    if (!member || !member->is_string()) return false;
    value = member->get<std::string>();
    return true;
}

// An optional string member: absent is empty, another type is false.
bool OptionalString(const json& object, const char* key, std::string& value) {
    const json* member = Member(&object, key);
    if (!member) return true;
    return StringMember(object, key, value);
}

// The member `key` as an array of at most kMaxBatch entries, or null.
const json* BatchMember(const json& object, const char* key) {
    // An array of 2000 entries is taken and one of 2001 gives null, the same as a missing member,
    // so callers have one message for both. An empty array is accepted.
    const json* member = Member(&object, key);
    return member && member->is_array() && member->size() <= kMaxBatch ? member : nullptr;
}

// The pass of any message: a token, required.
bool ReadPass(const json& message, std::string& pass, Rejection& rejection) {
    if (!StringMember(message, "pass", pass)) {
        rejection = Refuse(ErrorCode::BadMessage, "\"pass\" must be a string");
        return false;
    }
    if (!IsToken(pass)) {
        // The rejection is made without the pass, so ErrorReply never echoes one that is not a
        // token.
        rejection = Refuse(ErrorCode::BadToken, "\"pass\" is not a token");
        pass.clear();
        return false;
    }
    return true;
}

// The bookmark `entry` describes, or why it cannot be read.
std::optional<Rejection> ReadBookmark(const json& entry, const std::string& pass,
                                      BookmarkToRoute& bookmark) {
    const auto refuse = [&pass](ErrorCode code, const char* problem) {
        return std::optional<Rejection>(Refuse(code, problem, pass));
    };
    if (!entry.is_object()) return refuse(ErrorCode::BadMessage, "each bookmark must be an object");
    if (!StringMember(entry, "id", bookmark.id) || !StringMember(entry, "url", bookmark.url))
        return refuse(ErrorCode::BadMessage, "each bookmark needs \"id\" and \"url\" strings");
    if (!IsToken(bookmark.id))
        return refuse(ErrorCode::BadToken, "a bookmark's \"id\" is not a token");
    if (!OptionalString(entry, "name", bookmark.name))
        return refuse(ErrorCode::BadMessage, "a bookmark's \"name\" must be a string");
    if (const json* folders = Member(&entry, "folders")) {
        // The array test has to come first: iterating a JSON object visits its values, so
        // {"a":"b"} would otherwise pass as a list of strings. An empty array passes.
        const bool allStrings = folders->is_array() &&
                                std::all_of(folders->begin(), folders->end(),
                                            [](const json& folder) { return folder.is_string(); });
        if (!allStrings)
            return refuse(ErrorCode::BadMessage,
                          "a bookmark's \"folders\" must be an array of strings");
        for (const json& folder : *folders) bookmark.folders.push_back(folder.get<std::string>());
    }
    if (const json* managed = Member(&entry, "managed")) {
        if (!managed->is_boolean())
            return refuse(ErrorCode::BadMessage, "a bookmark's \"managed\" must be true or false");
        bookmark.managed = managed->get<bool>();
    }
    return std::nullopt;
}

// The pass moves into the route at once, so every refusal below takes it from route.pass; the
// parameter is no longer to be read.
Request ParseRoute(const json& message, std::string pass) {
    RouteRequest route;
    route.pass = std::move(pass);
    std::string direction;
    if (!StringMember(message, "direction", direction) ||
        (direction != "convert" && direction != "revert"))
        return Refuse(ErrorCode::BadMessage, "\"direction\" must be \"convert\" or \"revert\"",
                      route.pass);
    // The check above left only two values, so anything but "convert" is "revert" here.
    route.direction = direction == "convert" ? Direction::Convert : Direction::Revert;
    if (!StringMember(message, "profile", route.profile))
        return Refuse(ErrorCode::BadMessage, "\"profile\" must be a string", route.pass);
    if (!IsToken(route.profile))
        return Refuse(ErrorCode::BadToken, "\"profile\" is not a token", route.pass);
    if (!OptionalString(message, "addon_uuid", route.addonUuid))
        return Refuse(ErrorCode::BadMessage, "\"addon_uuid\" must be a string", route.pass);
    // An empty UUID counts as an absent one at this point. Whether the pass needs one is decided
    // in Session::Route, which knows if there are tags to look up.
    if (!route.addonUuid.empty() && !IsToken(route.addonUuid))
        return Refuse(ErrorCode::BadToken, "\"addon_uuid\" is not a token", route.pass);
    const json* bookmarks = BatchMember(message, "bookmarks");
    if (!bookmarks)
        return Refuse(ErrorCode::BadMessage,
                      "\"bookmarks\" must be an array of at most 2000 bookmarks", route.pass);
    route.bookmarks.reserve(bookmarks->size());
    for (const json& entry : *bookmarks) {
        // The bookmark is filled in place at the back of the list. If it turns out bad, the
        // half-filled entry goes away with the whole route.
        route.bookmarks.emplace_back();
        if (auto rejection = ReadBookmark(entry, route.pass, route.bookmarks.back()))
            return std::move(*rejection);
    }
    return route;
}

Request ParseOutcome(const json& message, std::string pass) {
    OutcomeRequest request;
    request.pass = std::move(pass);
    const json* outcomes = BatchMember(message, "outcomes");
    if (!outcomes)
        return Refuse(ErrorCode::BadMessage,
                      "\"outcomes\" must be an array of at most 2000 outcomes", request.pass);
    for (const json& entry : *outcomes) {
        BrowserOutcome outcome;
        // The pointer is tested for null before its type, so a missing "ok" and one that is not a
        // boolean get the same refusal.
        const json* ok = Member(&entry, "ok");
        if (!StringMember(entry, "id", outcome.id) || !ok || !ok->is_boolean())
            return Refuse(ErrorCode::BadMessage,
                          "each outcome needs an \"id\" string and \"ok\" true or false",
                          request.pass);
        if (!IsToken(outcome.id))
            return Refuse(ErrorCode::BadToken, "an outcome's \"id\" is not a token", request.pass);
        outcome.ok = ok->get<bool>();
        if (!OptionalString(entry, "error", outcome.error))
            return Refuse(ErrorCode::BadMessage, "an outcome's \"error\" must be a string",
                          request.pass);
        request.outcomes.push_back(std::move(outcome));
    }
    return request;
}

}  // namespace

// These words go out as the "code" of an error reply, so changing one changes what the extension
// receives. The switch has no default, which lets a compiler that checks enum switches point out a
// value added without its word.
const char* CodeOf(ErrorCode code) {
    switch (code) {
    case ErrorCode::TooLong: return "too_long";
    case ErrorCode::NotJson: return "not_json";
    case ErrorCode::BadMessage: return "bad_message";
    case ErrorCode::BadToken: return "bad_token";
    case ErrorCode::UnknownType: return "unknown_type";
    case ErrorCode::UnknownPass: return "unknown_pass";
    case ErrorCode::OriginRefused: return "origin_refused";
    case ErrorCode::ManifestUnreadable: return "manifest_unreadable";
    case ErrorCode::TagsUnknown: return "tags_unknown";
    }
    return "";
}

// Compares with plain ASCII ranges, so the locale has no say and bytes of non-ASCII characters
// fail. The alphabet also matters to the report: a profile becomes a file name in
// ReportFile::Begin, and without '/', '\' or '.' it cannot lead to another folder.
bool IsToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenLength) return false;
    for (const char c : token)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

Request ParseRequest(std::string_view body) {
    json message;
    switch (browsers::ParseJsonObject(body, message)) {
    case browsers::FileRead::Read: break;
    case browsers::FileRead::TooDeep:
        return Refuse(ErrorCode::BadMessage, "the message nests too deep");
    default: {
        // JSON of another kind than an object is of the wrong shape, not unreadable.
        const bool isJson = json::accept(body);
        // The body is parsed a second time only on this path, to choose the code: [1] is
        // bad_message, while {"type": cut short there is not_json.
        return Refuse(isJson ? ErrorCode::BadMessage : ErrorCode::NotJson,
                      isJson ? "the message must be a JSON object" : "the message is not JSON");
    }
    }
    std::string type;
    if (!StringMember(message, "type", type))
        return Refuse(ErrorCode::BadMessage, "\"type\" must be a string");
    // Checked before the pass, so an unknown type is reported as such even when the message has no
    // pass. The cut at 64 bytes keeps the reply short but may split a UTF-8 character; ErrorReply
    // copes with the broken end.
    if (type != "route" && type != "outcome" && type != "summary")
        return Refuse(ErrorCode::UnknownType, "no such message type: " + type.substr(0, 64));
    std::string pass;
    Rejection rejection;
    if (!ReadPass(message, pass, rejection)) return rejection;
    if (type == "route") return ParseRoute(message, std::move(pass));
    if (type == "outcome") return ParseOutcome(message, std::move(pass));
    return SummaryRequest{std::move(pass)};
}

// The members keep the order written here, and "pass" is left out when it is empty.
std::string ErrorReply(const Rejection& rejection) {
    nlohmann::ordered_json reply{
        {"type", "error"}, {"code", CodeOf(rejection.code)}, {"message", rejection.message}};
    if (!rejection.pass.empty()) reply["pass"] = rejection.pass;
    // With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD. The default
    // handler would throw, for instance on a type name cut in the middle of a character.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vostrane::host
