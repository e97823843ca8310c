#include "report.h"

#include <nlohmann/json.hpp>

#include "vostrane/os/input_file.h"

namespace vostrane::cli::report {

namespace {

// Keys in the order a person reads them: which file, then what became of it.
using json = nlohmann::ordered_json;

// Replacing rather than throwing: a name that is not UTF-8 still gets its object, and the
// ASCII bytes around the replacement characters still tell which file it was.
std::string Line(const json& object) {
    return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json FileObject(std::string_view target, std::string_view path) {
    return json{{"folder", target}, {"path", path}};
}

json StoreObject(const StorePlace& place) {
    return json{{"folder", place.target}, {"path", place.path}, {"profile", place.profile}};
}

json BookmarkObject(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark) {
    json object = StoreObject(place);
    object["bookmark"] = json{{"folders", bookmark.folders}, {"name", bookmark.name}};
    return object;
}

// The reason's phrase, for people, and beside it its code, which stays the same from release to
// release for deployment tools to match.
void AddReason(json& object, vostrane::Reason reason, const char* phraseKey = "reason",
               const char* codeKey = "code") {
    object[phraseKey] = vostrane::DescribeReason(reason);
    object[codeKey] = vostrane::ReasonCode(reason);
}

// The identity of the file at `path`, by opening it once more.
std::optional<vostrane::fs::FileId> IdentityOf(const std::string& path) {
    fs::Folder folder;
    fs::InputFile file;
    if (folder.OpenParentOf(path) != fs::OpenStatus::Opened ||
        file.Open(folder, path) != fs::OpenStatus::Opened)
        return std::nullopt;
    return file.Id();
}

const char* Word(vostrane::browsers::EncryptedCopy copy) {
    switch (copy) {
    case vostrane::browsers::EncryptedCopy::None: return "none";
    case vostrane::browsers::EncryptedCopy::BesidePlain: return "beside-plain";
    case vostrane::browsers::EncryptedCopy::Only: return "only";
    }
    return "";
}

}  // namespace

const char* Word(vostrane::RewriteOutcome outcome) {
    switch (outcome) {
    case vostrane::RewriteOutcome::Changed: return "changed";
    case vostrane::RewriteOutcome::Unchanged: return "unchanged";
    case vostrane::RewriteOutcome::NotText: return "not-text";
    case vostrane::RewriteOutcome::Failed: return "failed";
    }
    return "";
}

const char* Word(vostrane::ShortcutState state) {
    switch (state) {
    case vostrane::ShortcutState::Converted: return "converted";
    case vostrane::ShortcutState::NotConverted: return "not-converted";
    case vostrane::ShortcutState::NotText: return "not-text";
    case vostrane::ShortcutState::Unreadable: return "unreadable";
    }
    return "";
}

std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::RewriteResult& result) {
    json object = FileObject(target, path);
    object["outcome"] = Word(result.outcome);
    if (result.outcome == vostrane::RewriteOutcome::Failed) AddReason(object, result.failure);
    return Line(object);
}

std::string FileLine(std::string_view target, std::string_view path,
                     const vostrane::ProbeResult& result) {
    json object = FileObject(target, path);
    object["state"] = Word(result.state);
    if (result.state == vostrane::ShortcutState::Unreadable) AddReason(object, result.failure);
    return Line(object);
}

std::string SummaryLine(Command command, bool dryRun, const Tally& total) {
    json summary{{"command", CommandName(command)}};
    if (command == Command::Status) {
        for (vostrane::ShortcutState state : kAllStates) summary[Word(state)] = total[state];
    } else {
        summary["dry_run"] = dryRun;
        for (vostrane::RewriteOutcome outcome : kAllOutcomes)
            summary[Word(outcome)] = total[outcome];
    }
    return Line(json{{"summary", summary}});
}

std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::RewriteOutcome outcome, vostrane::Reason reason) {
    json object = BookmarkObject(place, bookmark);
    object["outcome"] = Word(outcome);
    if (reason != vostrane::Reason::None) AddReason(object, reason);
    return Line(object);
}

std::string BookmarkLine(const StorePlace& place, const vostrane::browsers::Bookmark& bookmark,
                         vostrane::ShortcutState state) {
    json object = BookmarkObject(place, bookmark);
    object["state"] = Word(state);
    return Line(object);
}

std::string StoreLine(const StorePlace& place, const vostrane::browsers::StoreSummary& summary,
                      bool probed) {
    json store{{"signed_in", summary.signedIn},
               {"syncs", summary.syncs},
               {"encrypted_copy", Word(summary.encryptedCopy)}};
    if (probed && summary.bookmarksRead) {
        store[Word(vostrane::ShortcutState::Converted)] = summary.routed;
        store[Word(vostrane::ShortcutState::NotConverted)] = summary.notRouted;
    }
    if (summary.refusal != vostrane::Reason::None)
        AddReason(store, summary.refusal, "refused", "refused_code");
    json object = StoreObject(place);
    object["store"] = store;
    return Line(object);
}

File::~File() { Close(); }

bool File::Open(const std::string& path) {
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    m_complete = m_file != nullptr;
    m_id = m_complete ? IdentityOf(path) : std::nullopt;
    return m_complete;
}

// On disk at once: a run that dies later loses none of the lines already written.
void File::Write(std::string_view lines) {
    if (m_file && (std::fwrite(lines.data(), 1, lines.size(), m_file) != lines.size() ||
                   std::fflush(m_file) != 0))
        m_complete = false;
}

bool File::Close() {
    if (m_file && std::fclose(m_file) != 0) m_complete = false;
    m_file = nullptr;
    return m_complete;
}

}  // namespace vostrane::cli::report
