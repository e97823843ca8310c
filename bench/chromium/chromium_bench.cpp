// The Chromium family's bookmarks: a convert and a revert of a Bookmarks file of N bookmarks,
// through the store as vostrane-cli uses it, against two floors: reading that file once and
// writing it once (a temporary copy beside it, renamed over it), and the least a rewrite that
// keeps the file's promises must do (read, one SIMD parse, the checksums checked and made anew
// over every field they cover, the file written with the addresses changed, flushed, renamed).
// The same for the file as a synced profile keeps it, with each bookmark's sync state; and the
// memory a convert takes beyond what the process held before, against the file's size. Rounds
// are interleaved; medians are printed. Linux only: the peak memory is read from /proc.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/locale/utf.hpp>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bookmarks_file.h"
#include "chromium_store.h"
#include "command_line.h"
#include "generated_tree.h"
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

// The file's bytes, for the checks around the timed runs.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(std::size_t(in.tellg()), '\0');
    in.seekg(0).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// A file's bytes read straight into memory of their own, with `padding` bytes of room behind.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};
FileBytes ReadStraight(const std::string& path, std::size_t padding = 0) {
    const int in = ::open(path.c_str(), O_RDONLY);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) std::exit(1);
    FileBytes bytes{std::unique_ptr<char[]>(new char[std::size_t(status.st_size) + padding]),
                    std::size_t(status.st_size)};
    for (std::size_t at = 0; at < bytes.size;) {
        const ssize_t got = ::read(in, bytes.data.get() + at, bytes.size - at);
        if (got <= 0) std::exit(1);
        at += std::size_t(got);
    }
    ::close(in);
    return bytes;
}

// `pieces` one after the other as the file at `path`, through a copy beside it renamed over it;
// `flushed`, on the disk before it takes the file's place.
void Replace(const std::string& path, const std::vector<iovec>& pieces, bool flushed) {
    const std::string copy = path + ".tmp";
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (std::size_t at = 0; at < pieces.size(); at += IOV_MAX) {
        const int count = int(std::min<std::size_t>(IOV_MAX, pieces.size() - at));
        ssize_t expected = 0;
        for (int i = 0; i < count; ++i) expected += ssize_t(pieces[at + std::size_t(i)].iov_len);
        if (::writev(out, &pieces[at], count) != expected) std::exit(1);
    }
    if (flushed && ::fsync(out) != 0) std::exit(1);
    ::close(out);
    std::rename(copy.c_str(), path.c_str());
}

iovec Piece(std::string_view bytes) { return {const_cast<char*>(bytes.data()), bytes.size()}; }

// The floor: the file read whole, written whole to a copy beside it, the copy renamed over it;
// with `parsed`, read once by the JSON library on the way.
void ReadAndWriteOnce(const std::string& path, bool parsed) {
    const FileBytes bytes = ReadStraight(path);
    vostrane::browsers::IgnoringSax ignoring;
    if (parsed && !nlohmann::json::sax_parse(bytes.View(), &ignoring)) std::exit(1);
    Replace(path, {Piece(bytes.View())}, false);
}

// The address with the suffix behind its host and port, or taken out from there, appended to
// `out`: the floor's own rule, enough for the generated addresses (https, nothing to escape).
void AppendFloorAddress(std::string_view url, vostrane::Direction direction, std::string& out) {
    const std::string_view suffix = fixtures::kNetworkSuffix;
    const std::size_t scheme = url.find("://");
    std::size_t hostEnd = scheme == std::string_view::npos
                              ? url.size()
                              : std::min(url.find_first_of("/?#", scheme + 3), url.size());
    const bool routed = scheme != std::string_view::npos && hostEnd >= scheme + 3 + suffix.size() &&
                        url.substr(hostEnd - suffix.size(), suffix.size()) == suffix;
    const bool inserts =
        scheme != std::string_view::npos && direction == vostrane::Direction::Convert && !routed;
    const bool erases = direction == vostrane::Direction::Revert && routed;
    out.append(url.substr(0, erases ? hostEnd - suffix.size() : hostEnd));
    if (inserts) out.append(suffix);
    out.append(url.substr(hostEnd));
}

// The roots the checksum covers, in its order.
constexpr std::string_view kRootNames[3] = {"bookmark_bar", "other", "synced"};

// A node of the tree as the working floor collects it, each folder before what it holds.
struct FloorNode {
    std::string_view id, name, url;  // in the file's bytes
    bool isUrl = false;
};

// A string value's content in the file's bytes. The generated file has nothing to unescape; the
// floor stops at anything else.
std::string_view Text(simdjson::ondemand::value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() &&
           std::string_view(" \t\r\n").find(token.back()) != std::string_view::npos)
        token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.find('\\') != std::string_view::npos)
        std::exit(1);
    return token.substr(1, token.size() - 2);
}

void CollectNodes(simdjson::ondemand::object object, std::vector<FloorNode>& nodes) {
    const std::size_t index = nodes.size();
    nodes.emplace_back();
    for (auto field : object) {
        const simdjson::ondemand::raw_json_string key = field.key();
        simdjson::ondemand::value value = field.value();
        if (key == "children") {
            for (auto child : value.get_array()) CollectNodes(child.get_object(), nodes);
        } else if (key == "id") {
            nodes[index].id = Text(value);
        } else if (key == "name") {
            nodes[index].name = Text(value);
        } else if (key == "type") {
            nodes[index].isUrl = Text(value) == "url";
        } else if (key == "url") {
            nodes[index].url = Text(value);
        }
    }
}

// MD5 over a stream of short fields, handed to the library in batches.
class BatchedMd5 {
public:
    void Add(std::string_view bytes) {
        if (m_used + bytes.size() > sizeof m_batch) Hand();
        std::memcpy(m_batch + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }
    void AddUtf16(std::string_view utf8) {
        using boost::locale::utf::utf_traits;
        if (m_used + 2 * utf8.size() > sizeof m_batch) Hand();
        for (const char *at = utf8.data(), *end = at + utf8.size(); at != end;) {
            // The generated names are UTF-8 throughout; the floor stops at anything else.
            const boost::locale::utf::code_point point = utf_traits<char>::decode(at, end);
            if (!boost::locale::utf::is_valid_codepoint(point)) std::exit(1);
            char16_t units[2] = {};
            const auto count = std::size_t(utf_traits<char16_t>::encode(point, units) - units);
            for (std::size_t i = 0; i < count && i < 2; ++i) {
                m_batch[m_used++] = char(units[i] & 0xFF);
                m_batch[m_used++] = char(units[i] >> 8);
            }
        }
    }
    std::string FinishHex() {
        Hand();
        return m_md5.FinishHex();
    }

private:
    void Hand() {
        m_md5.Update({m_batch, m_used});
        m_used = 0;
    }
    vostrane::browsers::Hash m_md5{vostrane::browsers::HashKind::Md5};
    char m_batch[16 << 10];
    std::size_t m_used = 0;
};

// The least a rewrite keeping the file's promises must do: the file read whole, parsed once by
// simdjson, every bookmark's address rewritten by the floor's rule, the stored MD5 checked and the
// new one made in one pass over the fields it covers, the file written with the new addresses and
// checksum between the bytes read, flushed, and renamed over the file. What a synced file's sync
// state needs is not part of it.
void WorkingFloor(const std::string& path, vostrane::Direction direction) {
    const FileBytes bytes = ReadStraight(path, simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document = parser.iterate(simdjson::padded_string_view(
        bytes.data.get(), bytes.size, bytes.size + simdjson::SIMDJSON_PADDING));
    std::vector<FloorNode> nodes;
    std::pair<std::size_t, std::size_t> rootRanges[3] = {};
    std::string_view storedMd5;
    for (auto field : document.get_object()) {
        const simdjson::ondemand::raw_json_string key = field.key();
        simdjson::ondemand::value value = field.value();
        if (key == "checksum") {
            storedMd5 = Text(value);
        } else if (key == "roots") {
            for (auto root : value.get_object()) {
                const simdjson::ondemand::raw_json_string name = root.key();
                for (std::size_t i = 0; i < 3; ++i) {
                    if (!(name == kRootNames[i])) continue;
                    rootRanges[i].first = nodes.size();
                    CollectNodes(root.value().get_object(), nodes);
                    rootRanges[i].second = nodes.size();
                }
            }
        }
    }

    // The new addresses, each with its quotes, one after the other in room that never moves.
    std::size_t room = 0;
    for (const FloorNode& node : nodes)
        room += node.url.size() + fixtures::kNetworkSuffix.size() + 2;
    std::string addresses;
    addresses.reserve(room);
    std::vector<std::string_view> newUrls(nodes.size());
    BatchedMd5 stored, made;
    for (const auto& [begin, end] : rootRanges) {
        for (std::size_t i = begin; i < end; ++i) {
            const FloorNode& node = nodes[i];
            for (BatchedMd5* hash : {&stored, &made}) {
                hash->Add(node.id);
                hash->AddUtf16(node.name);
                hash->Add(node.isUrl ? "url" : "folder");
            }
            if (!node.isUrl) continue;
            const std::size_t at = addresses.size();
            AppendFloorAddress(node.url, direction, addresses);
            newUrls[i] = std::string_view(addresses).substr(at);
            stored.Add(node.url);
            made.Add(newUrls[i]);
        }
    }
    if (stored.FinishHex() != storedMd5) std::exit(1);

    // The new values between the bytes read, in the file's order: the checksum comes first.
    const std::string md5 = made.FinishHex();
    const std::string_view file = bytes.View();
    std::vector<iovec> pieces;
    std::size_t copied = 0;
    auto replace = [&](std::string_view old, std::string_view value) {
        const auto at = std::size_t(old.data() - file.data());
        pieces.push_back(Piece(file.substr(copied, at - copied)));
        pieces.push_back(Piece(value));
        copied = at + old.size();
    };
    replace(storedMd5, md5);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].isUrl && newUrls[i] != nodes[i].url) replace(nodes[i].url, newUrls[i]);
    pieces.push_back(Piece(file.substr(copied)));
    Replace(path, pieces, true);
}

// A Markdown table of each variant's median wall and CPU time in milliseconds, against `floor`
// and against the first of `second` for the variants that convert, its second for those that
// revert (by their names); each ratio is the median over the rounds of the two runs of one round.
struct Yardsticks {
    const char* floorName;
    const bench::Times* floor;
    const char* secondName;
    const bench::Times* convert;
    const bench::Times* revert;
};
void PrintAgainst(const Yardsticks& against,
                  const std::vector<std::pair<const char*, const bench::Times*>>& variants) {
    auto ratio = [](const std::vector<double>& times, const std::vector<double>& yardstick) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < times.size(); ++i) ratios.push_back(times[i] / yardstick[i]);
        return bench::Summarise(ratios).median;
    };
    std::printf(
        "| variant | wall ms | x %s | x %s | CPU ms | x %s | x %s |\n"
        "|---|--:|--:|--:|--:|--:|--:|\n",
        against.floorName, against.secondName, against.floorName, against.secondName);
    for (const auto& [name, times] : variants) {
        const bench::Times& second = std::string_view(name).find("revert") != std::string_view::npos
                                         ? *against.revert
                                         : *against.convert;
        std::printf("| %s | %.1f | %.2f | %.2f | %.1f | %.2f | %.2f |\n", name,
                    bench::Summarise(times->wall).median * 1000,
                    ratio(times->wall, against.floor->wall), ratio(times->wall, second.wall),
                    bench::Summarise(times->cpu).median * 1000,
                    ratio(times->cpu, against.floor->cpu), ratio(times->cpu, second.cpu));
    }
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

    vostrane::browsers::StoreObserver silent;
    // The variants on one file, the plain one or the synced one.
    struct FileRuns {
        explicit FileRuns(ChromiumStore& of) : store(&of) {}
        ChromiumStore* store;
        bench::Times floor, parsedFloor, workingConvert, workingRevert, convert, revert;
        long peakKiB = 0;
    };
    FileRuns plain(store), synced(syncedStore);
    // Each variant starts as a fresh process would, with what the process freed given back to the
    // system, so that each pays for the memory it touches; the peak is taken anew from what the
    // process holds then (Linux 4.0 and later). A fresh process's allocator gives a large block
    // pages of its own, which go back to the system when it is freed; once a process has freed
    // one, glibc takes later blocks up to that size from its heap instead, where what is freed
    // stays counted: the bench keeps the fresh process's rule for every variant.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    auto fresh = [] {
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        return bench::StatusKiB("VmRSS:");
    };
    auto fail = [](const char* what) {
        std::fprintf(stderr, "vostrane_chromium_bench: %s\n", what);
        return 1;
    };
    for (std::size_t round = 0; round < runs.repeat; ++round) {
        for (FileRuns* file : {&plain, &synced}) {
            const std::string& filePath = file->store->Path();
            const bool isSynced = file == &synced;
            const std::string before = ReadWhole(filePath);
            fresh();
            file->floor.Add([&] { ReadAndWriteOnce(filePath, false); });
            fresh();
            file->parsedFloor.Add([&] { ReadAndWriteOnce(filePath, true); });
            fresh();
            file->workingConvert.Add([&] { WorkingFloor(filePath, vostrane::Direction::Convert); });
            const std::string floorConverted = ReadWhole(filePath);
            fresh();
            file->workingRevert.Add([&] { WorkingFloor(filePath, vostrane::Direction::Revert); });
            if (ReadWhole(filePath) != before)
                return fail("the working floor's revert did not give the file back");
            for (const auto direction :
                 {vostrane::Direction::Convert, vostrane::Direction::Revert}) {
                const bool converting = direction == vostrane::Direction::Convert;
                const long held = fresh();
                vostrane::browsers::StoreSummary summary;
                (converting ? file->convert : file->revert).Add([&] {
                    summary = file->store->Rewrite(direction, {}, silent);
                });
                file->peakKiB = std::max(file->peakKiB, bench::StatusKiB("VmHWM:") - held);
                if (summary.refusal != vostrane::Reason::None || summary.syncs != isSynced)
                    return fail(vostrane::DescribeReason(summary.refusal));
                // Without sync state the store and the working floor write the same bytes.
                if (!isSynced && ReadWhole(filePath) != (converting ? floorConverted : before))
                    return fail("the store and the working floor wrote different files");
            }
        }
    }

    std::printf("%d bookmarks, median of %zu rounds; each ratio the median of the rounds' own\n",
                runs.bookmarks, runs.repeat);
    for (const FileRuns* file : {&plain, &synced}) {
        const auto size = stdfs::file_size(file->store->Path());
        std::printf(
            "\n%s, a file of %.1f MiB; peak memory of a rewrite %.1f MiB, %.2f x the file\n",
            file == &plain ? "without sync state"
                           : "synced: each changed bookmark recorded for sync",
            double(size) / (1 << 20), file->peakKiB / 1024.0,
            file->peakKiB * 1024.0 / double(size));
        PrintAgainst(
            {"floor", &file->floor, "working floor", &file->workingConvert, &file->workingRevert},
            {{"floor: read once, write once", &file->floor},
             {"the floor with one parse by nlohmann-json", &file->parsedFloor},
             {"working floor: convert", &file->workingConvert},
             {"working floor: revert", &file->workingRevert},
             {"convert", &file->convert},
             {"revert", &file->revert}});
    }
    std::printf("\nsynced against without sync state\n");
    PrintAgainst({"floor without", &plain.floor, "without", &plain.convert, &plain.revert},
                 {{"convert, synced", &synced.convert}, {"revert, synced", &synced.revert}});
    stdfs::remove_all(work);
    return 0;
}
