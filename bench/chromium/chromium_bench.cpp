// The Chromium family's bookmarks: a convert and a revert of a Bookmarks file of N bookmarks,
// through the store as vostrane-cli uses it, against reading that file once and writing it once
// (a temporary copy beside it, renamed over it); the same file as a synced profile keeps it,
// with each bookmark's sync state, against the file without; and the memory a convert takes
// beyond what the process held before, against the file's size. Rounds are interleaved; medians
// are printed. Linux only: the peak memory is read from /proc.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bookmarks_file.h"
#include "chromium_store.h"
#include "command_line.h"
#include "hashes.h"
#include "ignoring_sax.h"
#include "process_memory.h"
#include "timing.h"

namespace {

namespace stdfs = std::filesystem;
using vostrane::browsers::chromium::BookmarksFile;
using vostrane::browsers::chromium::ChromiumStore;

const char kNoChecksum[] = "00000000000000000000000000000000";

// A protocol buffer's fields, as the browser's sync writes them.
std::string Varint(std::uint64_t value) {
    std::string bytes;
    for (; value >= 0x80; value >>= 7) bytes += static_cast<char>((value & 0x7F) | 0x80);
    return bytes + static_cast<char>(value);
}
std::string VarintField(int number, std::uint64_t value) {
    return Varint(std::uint64_t(number) << 3) + Varint(value);
}
std::string BytesField(int number, const std::string& value) {
    return Varint(std::uint64_t(number) << 3 | 2) + Varint(value.size()) + value;
}

// The sync state of the nodes `ids`, each entity as large as the browser's and committed: its
// hashes, server id, numbers and times, field by field as Chromium 156 wrote them.
std::string SyncMetadataOf(const std::vector<int>& ids) {
    const std::string hash(28, 'h');
    std::string message = BytesField(1, VarintField(1, 32904) + BytesField(2, BytesField(6, "")));
    for (const int id : ids) {
        const std::string entity =
            BytesField(1, hash) +
            BytesField(2, "32904_00000000-0000-4000-8000-" + std::string(12, '0')) +
            VarintField(3, 0) + VarintField(4, 1) + VarintField(5, 1) + VarintField(6, id) +
            VarintField(7, 1797523161233) + VarintField(8, 1797523161233) + BytesField(9, hash) +
            BytesField(11, "\"\x1c" + hash) + std::string("\x65\x00\x00\x00\x00", 5);
        message += BytesField(2, VarintField(1, std::uint64_t(id)) + BytesField(2, entity));
    }
    message += VarintField(6, 1) + VarintField(7, 0);
    return vostrane::browsers::EncodeBase64(message);
}

// `count` bookmarks in folders of 100 on the bookmarks bar, each node as the browser writes
// one, to addresses on 500 hosts; the checksum the browser would store; with `synced`, the sync
// state of every node, as a profile that syncs keeps it.
std::string MakeBookmarks(int count, bool synced) {
    auto node = [](int id, const std::string& name, const std::string& indent) {
        return indent + "   \"date_added\": \"13441836743376879\",\n" + indent +
               "   \"date_last_used\": \"0\",\n" + indent +
               "   \"guid\": \"00000000-0000-4000-8000-" +
               std::string(12 - std::to_string(id).size(), '0') + std::to_string(id) + "\",\n" +
               indent + "   \"id\": \"" + std::to_string(id) + "\",\n" + indent +
               "   \"name\": \"" + name + "\",\n";
    };
    std::string folders;
    std::vector<int> ids{1, 2, 3};
    const int folderCount = (count + 99) / 100;
    for (int folder = 0; folder < folderCount; ++folder) {
        std::string children;
        for (int i = folder * 100; i < std::min(count, folder * 100 + 100); ++i) {
            if (!children.empty()) children += ", ";
            ids.push_back(100000 + i);
            children += "{\n" +
                        node(100000 + i, "ブックマーク " + std::to_string(i), "            ") +
                        "               \"type\": \"url\",\n               \"url\": "
                        "\"https://host" +
                        std::to_string(i % 500) + ".example/page/" + std::to_string(i) +
                        "?from=bookmarks\"\n            }";
        }
        if (!folders.empty()) folders += ", ";
        ids.push_back(10 + folder);
        folders += "{\n            \"children\": [ " + children + " ],\n" +
                   node(10 + folder, "フォルダ " + std::to_string(folder), "         ") +
                   "            \"type\": \"folder\"\n         }";
    }
    std::string bytes =
        std::string("{\n   \"checksum\": \"") + kNoChecksum +
        "\",\n   \"roots\": {\n      \"bookmark_bar\": {\n         \"children\": [ " + folders +
        " ],\n         \"id\": \"1\",\n         \"name\": \"Bookmarks bar\",\n"
        "         \"type\": \"folder\"\n      },\n      \"other\": {\n"
        "         \"children\": [  ],\n         \"id\": \"2\",\n         \"name\": "
        "\"Other bookmarks\",\n         \"type\": \"folder\"\n      },\n"
        "      \"synced\": {\n         \"children\": [  ],\n         \"id\": "
        "\"3\",\n         \"name\": \"Mobile bookmarks\",\n         \"type\": "
        "\"folder\"\n      }\n   },\n" +
        (synced ? "   \"sync_metadata\": \"" + SyncMetadataOf(ids) + "\",\n" : "") +
        "   \"version\": 1\n}\n";
    const BookmarksFile file(bytes);
    const std::string checksum = file.Compute(file.Urls()).md5;
    bytes.replace(bytes.find(kNoChecksum), checksum.size(), checksum);
    return bytes;
}

// The floor: the file read whole, written whole to a copy beside it, the copy renamed over it;
// with `parsed`, read once by the JSON library on the way, as any rewrite must.
void ReadAndWriteOnce(const std::string& path, bool parsed) {
    std::string bytes;
    const int in = ::open(path.c_str(), O_RDONLY);
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(got));
    ::close(in);
    vostrane::browsers::IgnoringSax ignoring;
    if (parsed && !nlohmann::json::sax_parse(bytes, &ignoring)) std::exit(1);
    const std::string copy = path + ".tmp";
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::write(out, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::exit(1);
    ::close(out);
    std::rename(copy.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bench::BookmarkRuns runs{10000, 9,
                             (stdfs::temp_directory_path() / "vostrane-chromium-bench").string()};
    CLI::App app(
        "A Bookmarks file's convert and revert through the store, against reading and "
        "writing it once (docs/benchmark.md)",
        "vostrane_chromium_bench");
    bench::AddBookmarkOptions(app, runs);
    if (const std::optional<int> status = bench::ParseCommandLine(app, argc, argv)) return *status;
    const stdfs::path work = runs.work;
    stdfs::remove_all(work);
    const stdfs::path userData = work / "User Data";
    auto makeProfile = [&](const char* name, bool synced) {
        const stdfs::path profile = userData / name;
        stdfs::create_directories(profile);
        std::ofstream(profile / "Bookmarks", std::ios::binary)
            << MakeBookmarks(runs.bookmarks, synced);
        return ChromiumStore((profile / "Bookmarks").string(), profile.string(), userData.string());
    };
    ChromiumStore store = makeProfile("Default", false);
    ChromiumStore syncedStore = makeProfile("Profile 1", true);
    const std::string& path = store.Path();
    const auto fileSize = stdfs::file_size(path);
    const auto syncedFileSize = stdfs::file_size(syncedStore.Path());

    vostrane::browsers::StoreObserver silent;
    bench::Times floor, parsedFloor, convert, revert, syncedConvert, syncedRevert;
    long peakKiB = 0;
    // Each variant starts as a fresh process would, with what the process freed given back to the
    // system, so that each pays for the memory it touches; the peak is taken anew from what the
    // process holds then (Linux 4.0 and later).
    auto fresh = [] {
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        return bench::StatusKiB("VmRSS:");
    };
    for (std::size_t round = 0; round < runs.repeat; ++round) {
        fresh();
        floor.Add([&] { ReadAndWriteOnce(path, false); });
        fresh();
        parsedFloor.Add([&] { ReadAndWriteOnce(path, true); });
        for (const auto direction : {vostrane::Direction::Convert, vostrane::Direction::Revert}) {
            const bool converting = direction == vostrane::Direction::Convert;
            for (const bool synced : {false, true}) {
                const long before = fresh();
                vostrane::browsers::StoreSummary summary;
                bench::Times& times = synced ? (converting ? syncedConvert : syncedRevert)
                                             : (converting ? convert : revert);
                times.Add([&] {
                    summary = (synced ? syncedStore : store).Rewrite(direction, {}, silent);
                });
                if (summary.refusal != vostrane::Reason::None || summary.syncs != synced) {
                    std::fprintf(stderr, "vostrane_chromium_bench: %s\n",
                                 vostrane::DescribeReason(summary.refusal));
                    return 1;
                }
                if (!synced) peakKiB = std::max(peakKiB, bench::StatusKiB("VmHWM:") - before);
            }
        }
    }

    std::printf("%d bookmarks, a file of %.1f MiB, median of %zu rounds\n", runs.bookmarks,
                double(fileSize) / (1 << 20), runs.repeat);
    bench::PrintAgainstFloor({{"floor: read once, write once", &floor},
                              {"the floor with one parse by the JSON library", &parsedFloor},
                              {"convert", &convert},
                              {"revert", &revert}});
    std::printf("peak memory of a rewrite: %.1f MiB, %.1f x the file\n", peakKiB / 1024.0,
                peakKiB * 1024.0 / double(fileSize));
    std::printf(
        "\nsynced: the same bookmarks with their sync state, a file of %.1f MiB, each "
        "changed bookmark recorded for sync\n",
        double(syncedFileSize) / (1 << 20));
    bench::PrintAgainstFloor({{"convert", &convert}, {"convert, synced", &syncedConvert}});
    bench::PrintAgainstFloor({{"revert", &revert}, {"revert, synced", &syncedRevert}});
    stdfs::remove_all(work);
    return 0;
}
