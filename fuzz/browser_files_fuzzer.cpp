// Feeds arbitrary bytes, as each file a user can make in a browser's profile folders (Chromium's
// Local State, Preferences and Bookmarks, Firefox's profiles.ini), through what a run does with
// it: the store finder on the folder or file a user would give, then every store found probed
// and, where the bytes are the bookmarks themselves, converted. Nothing here catches: a crash, a
// sanitizer's report or an exception that escapes is a finding, and so is a broken promise:
// - a bookmarks file that a convert wrote is one the browser loads: it reads as bookmarks, its
//   checksums are the ones computed, and its sync state, where it keeps one, reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "bookmarks_file.h"
#include "store_finder.h"
#include "sync_metadata.h"

namespace {

namespace stdfs = std::filesystem;
using vostrane::browsers::RewriteOptions;
using vostrane::browsers::StoreObserver;
using vostrane::browsers::Stores;
using vostrane::browsers::chromium::BookmarksFile;
using vostrane::browsers::chromium::SyncMetadata;

void Require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", promise);
    std::abort();
}

// The files as a browser writes them: a User Data folder `ud` with the profile `Default`, and
// Firefox's folder `ff`.
struct BrowserFile {
    const char* name;
    const char* bytes;
};
constexpr BrowserFile kLocalState = {"ud/Local State",
                                     R"({"profile": {"info_cache": {"Default": {}}}})"};
constexpr BrowserFile kPreferences = {"ud/Default/Preferences",
                                      R"({"profile": {"name": "Person 1"}})"};
// No checksum: the browser then checks none.
constexpr BrowserFile kBookmarks = {"ud/Default/Bookmarks",
                                    R"({"roots": {"bookmark_bar": {"children": [{"id": "4",
                                        "name": "a", "type": "url", "url": "http://example.com/a"}],
                                        "id": "1", "name": "Bar", "type": "folder"}, "other":
                                        {"children": [], "id": "2", "name": "Other",
                                        "type": "folder"}}, "version": 1})"};
constexpr BrowserFile kProfilesIni = {"ff/profiles.ini",
                                      "[Profile0]\nName=default\nPath=p\nIsRelative=1\n"};

// Those files in a folder of this process's own, which goes when it ends.
class Profiles {
public:
    Profiles() {
        std::random_device device;
        m_root = stdfs::temp_directory_path() /
                 ("vostrane-browser-files-fuzzer-" + std::to_string(device()));
        stdfs::create_directories(m_root / "ud" / "Default");
        stdfs::create_directories(m_root / "ff");
        for (const BrowserFile& file : {kLocalState, kPreferences, kBookmarks, kProfilesIni})
            Write(file.name, file.bytes);
    }
    ~Profiles() {
        std::error_code ignored;
        stdfs::remove_all(m_root, ignored);
    }

    // With `bytes` in place of `file`, every store the finder names at `given` probed, and
    // converted when asked; what `file` then holds. The browser's own file is put back.
    std::string Run(const BrowserFile& file, std::string_view bytes, const char* given,
                    bool convert) const {
        Write(file.name, bytes);
        Stores stores;
        vostrane::browsers::FindStores((m_root / given).string(), false, stores);
        StoreObserver observer;
        for (const auto& store : stores) {
            store->Probe(observer);
            if (convert) store->Rewrite(vostrane::Direction::Convert, RewriteOptions{}, observer);
        }
        std::ifstream written(m_root / file.name, std::ios::binary);
        std::string after{std::istreambuf_iterator<char>(written), {}};
        Write(file.name, file.bytes);
        return after;
    }

private:
    void Write(const char* name, std::string_view bytes) const {
        std::ofstream file(m_root / name, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    stdfs::path m_root;
};

void RequireLoadable(const std::string& bytes) {
    const BookmarksFile file(bytes);
    Require(file.IsBookmarks(), "a converted file reads as bookmarks");
    const auto computed = file.Compute(file.Urls());
    Require(computed.md5 == file.Stored().md5 && computed.sha256 == file.Stored().sha256,
            "a converted file's checksums are the ones computed");
    Require(!file.HasSyncMetadata() || SyncMetadata(file.SyncMetadataText()).IsRead(),
            "a converted file's sync state reads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Profiles profiles;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each given as a run is given it: the User Data folder, the profile folder, the bookmarks
    // file itself, Firefox's folder.
    profiles.Run(kLocalState, bytes, "ud", false);
    profiles.Run(kPreferences, bytes, "ud/Default", false);
    const std::string converted = profiles.Run(kBookmarks, bytes, "ud/Default/Bookmarks", true);
    if (converted != bytes) RequireLoadable(converted);
    profiles.Run(kProfilesIni, bytes, "ff", false);
    return 0;
}
