#include "favorites_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <stdexcept>

namespace bench {
namespace {

// splitmix64: the same sequence on every platform and standard library, unlike the
// distributions of <random>.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
    bool Percent(unsigned percent) { return Below(100) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::uint64_t m_state;
};

std::uint64_t Mix(std::uint64_t seed, std::uint64_t index) {
    return Rng(seed ^ (index * 0xD1B54A32D192ED03ull)).Next();
}

// Folder names as a Japanese user files them, in code page 932. Several hold a
// double-byte character whose second byte is 0x5C, the Windows path separator.
constexpr std::array<const char*, 17> kFolderNames = {
    "\x83\x6A\x83\x85\x81\x5B\x83\x58",  // ニュース
    "\x8B\x5A\x8F\x70\x8F\xEE\x95\xF1",  // 技術情報
    "\x94\x83\x82\xA2\x95\xA8",          // 買い物
    "\x97\xB7\x8D\x73",                  // 旅行
    "\x95\x5C\x8C\x76\x8E\x5A",          // 表計算
    "\x8A\x4A\x94\xAD",                  // 開発
    "\x89\xB9\x8A\x79",                  // 音楽
    "\x97\xBF\x97\x9D",                  // 料理
    "\x8E\xEF\x96\xA1",                  // 趣味
    "\x8E\x64\x8E\x96",                  // 仕事
    "\x83\x51\x81\x5B\x83\x80",          // ゲーム
    "\x93\x56\x8B\x43",                  // 天気
    "\x8B\xE2\x8D\x73",                  // 銀行
    "\x97\x5C\x92\xE8\x95\x5C",          // 予定表
    "\x83\x5C\x83\x74\x83\x67",          // ソフト
    "Windows",
    "MSDN",
};

constexpr std::array<const char*, 18> kTitles = {
    "\x83\x84\x83\x74\x81\x5B",          // ヤフー
    "\x89\xBF\x8A\x69\x94\xE4\x8A\x72",  // 価格比較
    "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x20\x83\x5F\x83\x45\x83\x93\x83\x8D"
    "\x81\x5B\x83\x68",                  // ソフトウェア ダウンロード
    "\x94\x5C\x97\xCD\x8A\x4A\x94\xAD",  // 能力開発
    "\x95\x5C\x8E\xA6\x90\xDD\x92\xE8",  // 表示設定
    "\x83\x7D\x83\x43\x83\x4E\x83\x8D\x83\x5C\x83\x74\x83\x67\x20\x83\x54\x83\x7C\x81\x5B"
    "\x83\x67",                                          // マイクロソフト サポート
    "\x93\x56\x8B\x43\x97\x5C\x95\xF1",                  // 天気予報
    "\x8F\xE6\x8A\xB7\x88\xC4\x93\xE0",                  // 乗換案内
    "\x92\x6E\x90\x7D",                                  // 地図
    "\x8E\xAB\x8F\x91",                                  // 辞書
    "\x83\x6A\x83\x85\x81\x5B\x83\x58\x91\xAC\x95\xF1",  // ニュース速報
    "\x8C\x66\x8E\xA6\x94\xC2",                          // 掲示板
    "\x93\xFA\x8B\x4C",                                  // 日記
    "\x8C\x9F\x8D\xF5",                                  // 検索
    "Yahoo! JAPAN",
    "MSDN Library",
    "Google",
    "goo",
};

constexpr std::array<const char*, 16> kHosts = {
    "www.yahoo.co.jp",       "www.google.co.jp",   "kakaku.com",        "www.microsoft.com",
    "support.microsoft.com", "msdn.microsoft.com", "www.nikkei.co.jp",  "www.asahi.com",
    "weather.yahoo.co.jp",   "www.jorudan.co.jp",  "map.goo.ne.jp",     "dictionary.goo.ne.jp",
    "d.hatena.ne.jp",        "www.amazon.co.jp",   "www.rakuten.co.jp", "intranet",
};

constexpr std::array<const char*, 4> kHostsWithPort = {"localhost:8080", "intranet:8000",
                                                       "192.168.0.1:8080", "proxy.example.jp:3128"};

constexpr std::array<const char*, 8> kPaths = {
    "/",
    "/index.html",
    "/news/index.html",
    "/ja-jp/default.aspx",
    "/search?q=vostrane&lr=lang_ja",
    "/cgi-bin/view.cgi?id=4711#top",
    "/~user/diary/20030415.html",
    "/dp/4774119474/ref=sr_1_1/",
};

// An address as the rules see it: the suffix goes between `head` (scheme and host) and `tail`.
struct Address {
    std::string head;
    std::string tail;
    bool routed = true;
};

Address PickAddress(Rng& rng) {
    const std::size_t kind = rng.Below(100);
    const std::string host = rng.Pick(kHosts);
    if (kind < 50) return {"http://" + host, rng.Pick(kPaths)};
    if (kind < 68) return {"https://" + host, rng.Pick(kPaths)};
    if (kind < 73) return {std::string("http://") + rng.Pick(kHostsWithPort), rng.Pick(kPaths)};
    if (kind < 78) return {"http://" + host, ""};
    if (kind < 81) return {"http://" + host, "?from=/top&lang=ja"};
    if (kind < 83) return {"https://" + host, "#section-2"};
    if (kind < 88)
        return {"file://", "/C:/Documents%20and%20Settings/user/My%20Documents/memo.html"};
    if (kind < 90) return {"file://fileserver", "/share/manual/index.htm"};
    if (kind < 96)
        return {"ms-help://MS.VSCC.2003/MS.MSDNQTR.2003FEB.1041/vclib/html/vclrf_main.htm", "",
                false};
    return {"javascript:void(window.open(document.location.href))", "", false};
}

std::string HexDigits(Rng& rng, std::size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (std::size_t i = 0; i < count; ++i) digits += kHex[rng.Below(16)];
    return digits;
}

class FormsBuilder {
public:
    FormsBuilder(std::string_view suffix, const char* lineEnd)
        : m_suffix(suffix), m_lineEnd(lineEnd) {}

    void Plain(const std::string& line) { Add(line, line); }
    void Url(const char* key, const Address& address) {
        const std::string plain = key + address.head + address.tail;
        if (address.routed) {
            m_forms.routed = true;
            Add(plain, key + address.head + std::string(m_suffix) + address.tail);
        } else {
            Add(plain, plain);
        }
    }
    ShortcutForms Finish(bool finalLineEnd) {
        if (!finalLineEnd)
            m_forms.original.resize(m_forms.original.size() - std::string_view(m_lineEnd).size());
        return std::move(m_forms);
    }

private:
    void Add(const std::string& plain, const std::string& converted) {
        m_forms.original.append(plain).append(m_lineEnd);
        m_forms.reverted.append(plain).append("\r\n");
        m_forms.converted.append(converted).append("\r\n");
    }

    std::string_view m_suffix;
    const char* m_lineEnd;
    ShortcutForms m_forms;
};

std::string MakeOtherFile(std::uint64_t seed, const std::string& relativePath) {
    if (relativePath.size() >= 11 &&
        relativePath.compare(relativePath.size() - 11, 11, "desktop.ini") == 0)
        return "\r\n[.ShellClassInfo]\r\nLocalizedResourceName=@shell32.dll,-12693\r\n";
    // A shell link: binary, NUL bytes included.
    Rng rng(seed);
    std::string link("L\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20);
    const std::size_t size = 200 + rng.Below(400);
    while (link.size() < size) link += static_cast<char>(rng.Below(256));
    return link;
}

#ifdef _WIN32
constexpr char kSeparator = '\\';

bool MakeFolder(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr);
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool complete =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    return ::CloseHandle(file) && complete;
}
#else
constexpr char kSeparator = '/';

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}
#endif

// `relative` with '/' between its parts, below `root`, in the platform's own form.
std::string Join(const std::string& root, std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', kSeparator);
    return root + kSeparator + relative;
}

}  // namespace

ShortcutForms MakeShortcut(std::uint64_t seed, std::string_view suffix) {
    Rng rng(seed);
    const std::size_t lineEnds = rng.Below(100);
    FormsBuilder file(suffix, lineEnds < 5 ? "\n" : "\r\n");
    const bool finalLineEnd = lineEnds < 5 || lineEnds >= 8;

    const Address address = PickAddress(rng);
    const std::size_t layout = address.routed ? rng.Below(100) : 99;
    const std::string iconHost = rng.Pick(kHosts);
    if (layout < 60) {  // as Internet Explorer 5 and 6 save them
        file.Plain("[DEFAULT]");
        file.Url("BASEURL=", address);
        file.Plain("[InternetShortcut]");
        file.Url("URL=", address);
        file.Plain("Modified=" + HexDigits(rng, 18));
        if (rng.Percent(50)) {
            file.Plain("IconFile=http://" + iconHost + "/favicon.ico");
            file.Plain("IconIndex=1");
        }
    } else if (layout < 85) {  // as later versions save them
        file.Plain("[{000214A0-0000-0000-C000-000000000046}]");
        file.Plain("Prop3=19,2");
        file.Plain("[InternetShortcut]");
        file.Plain("IDList=");
        file.Url("URL=", address);
        file.Plain("IconFile=http://" + iconHost + "/favicon.ico");
        file.Plain("IconIndex=1");
        file.Plain("HotKey=0");
    } else {
        file.Plain("[InternetShortcut]");
        file.Url("URL=", address);
        if (rng.Percent(50)) file.Plain("IconFile=C:\\WINDOWS\\system32\\url.dll");
        file.Plain("IconIndex=" + std::to_string(rng.Below(4)));
    }
    return file.Finish(finalLineEnd);
}

HugeShortcut MakeHugeShortcut(std::size_t bytes, std::string_view suffix) {
    HugeShortcut huge;
    for (std::uint64_t i = 0; huge.originalBlock.size() < 64 * 1024; ++i) {
        const ShortcutForms forms = MakeShortcut(Mix(0x4855474500000000ull, i), suffix);
        huge.originalBlock += forms.reverted;
        huge.convertedBlock += forms.converted;
    }
    huge.blockCount = (bytes + huge.originalBlock.size() - 1) / huge.originalBlock.size();
    return huge;
}

FavoritesTree::FavoritesTree(std::size_t shortcutCount, std::uint64_t seed, std::string_view suffix)
    : m_suffix(suffix), m_shortcutCount(shortcutCount) {
    Rng rng(seed);
    // About 25 shortcuts to a folder, folders nested one to four deep below the root.
    const std::size_t folderCount = std::max<std::size_t>(3, shortcutCount / 25);
    std::vector<std::size_t> depths;
    std::vector<std::size_t> openFolders;  // indexes of folders that may still get children
    for (std::size_t i = 0; i < folderCount; ++i) {
        std::string name = std::string(rng.Pick(kFolderNames)) + " " + std::to_string(i);
        std::size_t depth = 1;
        if (!openFolders.empty() && !rng.Percent(25)) {
            const std::size_t parent = openFolders[rng.Below(openFolders.size())];
            name = m_folders[parent] + "/" + name;
            depth = depths[parent] + 1;
        }
        if (depth < 4) openFolders.push_back(m_folders.size());
        m_folders.push_back(std::move(name));
        depths.push_back(depth);
    }

    std::vector<bool> hasDesktopIni(folderCount, false);
    for (std::size_t i = 0; i < shortcutCount; ++i) {
        std::string path = rng.Percent(5) ? std::string() : m_folders[rng.Below(folderCount)] + "/";
        path += std::string(rng.Pick(kTitles)) + " " + std::to_string(i) + ".url";
        const std::uint64_t fileSeed = Mix(seed, i);
        if (MakeShortcut(fileSeed, m_suffix).routed) ++m_routedCount;
        m_entries.push_back({std::move(path), true, fileSeed});
        // Now and then a file that is not a shortcut: a shell link or a folder's desktop.ini.
        if (rng.Percent(3)) {
            const std::size_t folder = rng.Below(folderCount);
            std::string other = m_folders[folder] + "/";
            if (rng.Percent(40) && !hasDesktopIni[folder]) {
                hasDesktopIni[folder] = true;
                other += "desktop.ini";
            } else {
                other += std::string(rng.Pick(kTitles)) + " " + std::to_string(i) + ".lnk";
            }
            m_entries.push_back({std::move(other), false, Mix(~seed, i)});
        }
    }
}

void FavoritesTree::Write(const std::string& root, Form form) const {
    for (const std::string& folder : m_folders)
        if (!MakeFolder(Join(root, folder)))
            throw std::runtime_error("cannot create folder " + Join(root, folder));
    for (const TreeEntry& entry : m_entries) {
        const std::string bytes = entry.shortcut && form == Form::Converted
                                      ? MakeShortcut(entry.seed, m_suffix).converted
                                      : Expected(entry, Form::Original);
        if (!WriteNewFile(Join(root, entry.relativePath), bytes))
            throw std::runtime_error("cannot write " + Join(root, entry.relativePath));
    }
}

std::string FavoritesTree::Expected(const TreeEntry& entry, Form form) const {
    if (!entry.shortcut) return MakeOtherFile(entry.seed, entry.relativePath);
    ShortcutForms forms = MakeShortcut(entry.seed, m_suffix);
    return form == Form::Converted ? std::move(forms.converted) : std::move(forms.original);
}

std::string FavoritesTree::ExpectedReverted(const TreeEntry& entry) const {
    if (!entry.shortcut) return MakeOtherFile(entry.seed, entry.relativePath);
    return MakeShortcut(entry.seed, m_suffix).reverted;
}

std::size_t FavoritesTree::DeepestFolderPathLength() const {
    std::size_t longest = 0;
    for (const std::string& folder : m_folders) longest = std::max(longest, folder.size());
    return longest;
}

}  // namespace bench
