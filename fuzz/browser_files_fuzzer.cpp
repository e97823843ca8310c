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

// A User Data folder `ud` with the profile `Default`, and Firefox's folder `ff`, as a browser
// writes them, in a folder of this process's own that goes when it ends.
class Profiles {
public:
    Profiles() {
        std::random_device device;
        m_root = stdfs::temp_directory_path() /
                 ("vostrane-browser-files-fuzzer-" + std::to_string(device()));
        stdfs::create_directories(m_root / "ud" / "Default");
        stdfs::create_directories(m_root / "ff");
    }
    ~Profiles() {
        std::error_code ignored;
        stdfs::remove_all(m_root, ignored);
    }

    // The browser's own files, but `bytes` as the file `name`.
    void WriteWith(const stdfs::path& name, std::string_view bytes) const {
        static constexpr char kLocalState[] = R"({"profile": {"info_cache": {"Default": {}}}})";
        static constexpr char kPreferences[] = R"({"profile": {"name": "Person 1"}})";
        // No checksum: the browser then checks none.
        static constexpr char kBookmarks[] =
            R"({"roots": {"bookmark_bar": {"children": [{"id": "4", "name": "a", "type": "url",
                "url": "http://example.com/a"}], "id": "1", "name": "Bar", "type": "folder"},
                "other": {"children": [], "id": "2", "name": "Other", "type": "folder"}},
                "version": 1})";
        static constexpr char kProfilesIni[] = "[Profile0]\nName=default\nPath=p\nIsRelative=1\n";
        Write("ud/Local State", kLocalState);
        Write("ud/Default/Preferences", kPreferences);
        Write("ud/Default/Bookmarks", kBookmarks);
        Write("ff/profiles.ini", kProfilesIni);
        Write(name, bytes);
    }

    std::string Read(const stdfs::path& name) const {
        std::ifstream file(m_root / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Every store the finder names at `name`, probed, and converted when asked.
    void Run(const stdfs::path& name, bool convert) const {
        Stores stores;
        vostrane::browsers::FindStores((m_root / name).string(), stores);
        StoreObserver observer;
        for (const auto& store : stores) {
            store->Probe(observer);
            if (convert) store->Rewrite(vostrane::Direction::Convert, RewriteOptions{}, observer);
        }
    }

private:
    void Write(const stdfs::path& name, std::string_view bytes) const {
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

    // As the run is given them: the User Data folder, the profile folder, the bookmarks file,
    // Firefox's folder.
    profiles.WriteWith("ud/Local State", bytes);
    profiles.Run("ud", false);
    profiles.WriteWith("ud/Default/Preferences", bytes);
    profiles.Run("ud/Default", false);
    profiles.WriteWith("ud/Default/Bookmarks", bytes);
    profiles.Run("ud/Default/Bookmarks", true);
    const std::string converted = profiles.Read("ud/Default/Bookmarks");
    if (converted != bytes) RequireLoadable(converted);
    profiles.WriteWith("ff/profiles.ini", bytes);
    profiles.Run("ff", false);
    return 0;
}
