// vostrane-host: the native messaging host of the browser extension. The browser starts it for
// one port, with the extension it serves named on the command line, and talks to it in framed JSON
// over standard input and output until it closes the port.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addon_tags.h"
#include "browser_system.h"
#include "host_manifest.h"
#include "host_system.h"
#include "json_lines.h"
#include "session.h"
#include "vostrane/os/path.h"
#include "whole_file.h"

namespace {

using namespace vostrane;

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

// Who started the host, as the browser tells it: a Chromium-family browser passes the
// extension's origin, "chrome-extension://<id>/" (on Windows a --parent-window=N after it);
// Firefox passes the path of the manifest it read, then the add-on's id.
struct Caller {
    bool firefox = false;
    std::string id;  // empty when the arguments name none
};

Caller CallerOf(int argc, char** argv) {
    if (argc < 2) return {};
    const std::string_view first = argv[1];
    if (first.rfind("chrome-extension:", 0) == 0)
        return {false, std::string(browsers::ExtensionIdOfOrigin(first))};
    if (argc == 3) return {true, argv[2]};
    return {};
}

browsers::HostFamily FamilyOf(const Caller& caller) {
    return caller.firefox ? browsers::HostFamily::Firefox : browsers::HostFamily::Chromium;
}

enum class Admission { Allowed, Refused, ManifestUnreadable };

// Whether the manifest of the caller's browser family, beside this program, lets it in: its
// `allowed_origins` (Chromium) or `allowed_extensions` (Firefox) must list the caller's id.
// Which manifest the caller names on Firefox's command line does not matter: only the one the
// release installed beside the host decides.
Admission Admit(const Caller& caller) {
    const std::optional<std::vector<std::string>> ids =
        browsers::IdsAllowedBesideProgram(FamilyOf(caller));
    if (!ids) return Admission::ManifestUnreadable;
    return !caller.id.empty() && std::find(ids->begin(), ids->end(), caller.id) != ids->end()
               ? Admission::Allowed
               : Admission::Refused;
}

}  // namespace

int main(int argc, char** argv) {
    host::system::UseBinaryStreams();
    const Caller caller = CallerOf(argc, argv);
    const Admission admission = Admit(caller);
    if (admission != Admission::Allowed) {
        const host::Rejection refusal =
            admission == Admission::Refused
                ? host::Rejection{host::ErrorCode::OriginRefused,
                                  "this host serves only the extensions its manifest allows",
                                  {}}
                : host::Rejection{host::ErrorCode::ManifestUnreadable,
                                  std::string("the host's ") +
                                      browsers::ManifestName(FamilyOf(caller)) +
                                      " could not be read",
                                  {}};
        host::system::WriteOutput(host::EncodeFrame(host::ErrorReply(refusal)));
        return 1;
    }

    ReportFile report;
    host::TagsLookup tags;
    if (caller.firefox)
        tags = [id = caller.id](const std::string& uuid) {
            return browsers::firefox::TaggedAddressesOfAddon(id, uuid);
        };
    host::Server server(report, std::move(tags));
    std::vector<char> buffer(std::size_t{1} << 16);
    while (const std::size_t got = host::system::ReadInput(buffer.data(), buffer.size()))
        if (!host::system::WriteOutput(server.Feed(std::string_view(buffer.data(), got)))) break;
    server.End();
    return 0;
}
