// vostrane-host: the native messaging host of the browser extension. The browser starts it for
// one port, with the extension's origin as its first argument, and talks to it in framed JSON
// over standard input and output until it closes the port.
#include <algorithm>
#include <string>
#include <vector>

#include "browser_system.h"
#include "host_system.h"
#include "json_lines.h"
#include "session.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace {

using namespace vostrane;

constexpr const char* kManifestName = "net.mirel.vostrane.json";
// Past this size at the start of a pass a report is set aside, and a new one begun.
constexpr std::int64_t kReportRotateBytes = std::int64_t{8} << 20;

// The profile's report, one file per profile token in the user's report folder.
class ReportFile : public host::ReportSink {
public:
    bool Begin(const std::string& profile) override {
        m_file.Close();
        const std::string folder = host::system::ReportFolder();
        if (folder.empty() || !host::system::MakeFolders(folder)) return false;
        const std::string path = fs::Join(folder, profile + ".jsonl");
        if (host::system::FileSize(path) > kReportRotateBytes)
            browsers::system::MoveReplacing(path, fs::Join(folder, profile + ".1.jsonl"));
        return m_file.OpenForAppending(path);
    }
    bool Write(std::string_view line) override { return m_file.Write(line); }

private:
    report::File m_file;
};

// Whether the manifest beside this program lets `origin` in; `readable` tells whether it was
// read at all.
bool OriginAllowed(const std::string& origin, bool& readable) {
    readable = false;
    const std::string program = host::system::ProgramPath();
    if (program.empty()) return false;
    const std::string manifestPath = fs::Join(fs::Parent(program), kManifestName);
    fs::Folder folder;
    nlohmann::json manifest;
    if (folder.OpenParentOf(manifestPath) != fs::OpenStatus::Opened ||
        browsers::ReadJsonObject(folder, manifestPath, manifest) != browsers::FileRead::Read)
        return false;
    const nlohmann::json* allowed = browsers::Member(&manifest, "allowed_origins");
    if (!allowed || !allowed->is_array()) return false;
    readable = true;
    return std::any_of(allowed->begin(), allowed->end(), [&](const nlohmann::json& entry) {
        return entry.is_string() && entry.get<std::string>() == origin;
    });
}

}  // namespace

int main(int argc, char** argv) {
    host::system::UseBinaryStreams();
    const std::string origin = argc > 1 ? argv[1] : "";
    bool readable = false;
    if (!OriginAllowed(origin, readable)) {
        const host::Rejection refusal =
            readable
                ? host::Rejection{host::ErrorCode::OriginRefused,
                                  "this host serves only the origins its manifest allows",
                                  {}}
                : host::Rejection{host::ErrorCode::ManifestUnreadable,
                                  std::string("the host's ") + kManifestName + " could not be read",
                                  {}};
        host::system::WriteOutput(host::EncodeFrame(host::ErrorReply(refusal)));
        return 1;
    }

    ReportFile report;
    host::Server server(report);
    std::vector<char> buffer(std::size_t{1} << 16);
    while (const std::size_t got = host::system::ReadInput(buffer.data(), buffer.size()))
        if (!host::system::WriteOutput(server.Feed(std::string_view(buffer.data(), got)))) break;
    server.End();
    return 0;
}
