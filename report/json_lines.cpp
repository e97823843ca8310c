#include "json_lines.h"

#include "vostrane/os/input_file.h"
#ifdef _WIN32
#include <cstring>

#include "vostrane/os/system_path.h"
#endif

namespace vostrane::report {

namespace {

// The identity of the file at `path`, by opening it once more.
std::optional<fs::FileId> IdentityOf(const std::string& path) {
    fs::Folder folder;
    fs::InputFile file;
    if (folder.OpenParentOf(path) != fs::OpenStatus::Opened ||
        file.Open(folder, path) != fs::OpenStatus::Opened)
        return std::nullopt;
    return file.Id();
}

constexpr std::array<RewriteOutcome, 4> kOutcomes = {
    RewriteOutcome::Changed, RewriteOutcome::Unchanged, RewriteOutcome::NotText,
    RewriteOutcome::Failed};

}  // namespace

std::string Line(const Object& object) {
    return object.dump(-1, ' ', false, Object::error_handler_t::replace) + "\n";
}

void AddReason(Object& object, Reason reason, const char* phraseKey, const char* codeKey) {
    object[phraseKey] = DescribeReason(reason);
    object[codeKey] = ReasonCode(reason);
}

const char* Word(RewriteOutcome outcome) {
    switch (outcome) {
    case RewriteOutcome::Changed: return "changed";
    case RewriteOutcome::Unchanged: return "unchanged";
    case RewriteOutcome::NotText: return "not-text";
    case RewriteOutcome::Failed: return "failed";
    }
    return "";
}

void AddOutcomeCounts(Object& summary, const std::array<int, 4>& byOutcome) {
    for (RewriteOutcome outcome : kOutcomes)
        summary[Word(outcome)] = byOutcome[std::size_t(outcome)];
}

Object BookmarkObject(const std::vector<std::string>& folders, std::string_view name) {
    return Object{{"folders", folders}, {"name", name}};
}

File::~File() { Close(); }

bool File::Open(const std::string& path) { return OpenWithMode(path, "wb"); }

bool File::OpenForAppending(const std::string& path) { return OpenWithMode(path, "ab"); }

bool File::OpenWithMode(const std::string& path, const char* mode) {
    Close();
#ifdef _WIN32
    m_file = ::_wfopen(fs::SystemPath(path).c_str(),
                       std::wstring(mode, mode + std::strlen(mode)).c_str());
#else
    m_file = std::fopen(path.c_str(), mode);
#endif
    m_complete = m_file != nullptr;
    m_id = m_complete ? IdentityOf(path) : std::nullopt;
    return m_complete;
}

// On disk at once: a run that dies later loses none of the lines already written.
bool File::Write(std::string_view lines) {
    if (!m_file) return false;
    if (std::fwrite(lines.data(), 1, lines.size(), m_file) != lines.size() ||
        std::fflush(m_file) != 0)
        m_complete = false;
    return m_complete;
}

bool File::Close() {
    if (m_file && std::fclose(m_file) != 0) m_complete = false;
    m_file = nullptr;
    return m_complete;
}

}  // namespace vostrane::report
