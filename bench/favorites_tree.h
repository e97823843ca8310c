#pragma once
// A Favorites-like tree, generated deterministically from a seed: nested folders with Japanese
// (code page 932) names, Internet shortcut files of the kinds a browser leaves behind, and a
// few files that are not shortcuts. Every file's contents are rebuilt from its own seed on
// demand, so a tree of 100,000 files costs only its list of paths in memory, and the expected
// bytes after each operation come from how the file was built, not from the rewriting rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The three forms a shortcut file takes in the benchmark.
struct ShortcutForms {
    std::string original;   // as generated: mixed line ends, some without a final line end
    std::string converted;  // every routed address carries the suffix; CR LF throughout
    std::string reverted;   // the original's lines with CR LF throughout
    bool routed = false;    // at least one line gets the suffix
};

// Mirrors the file being built, one line at a time, in all three forms.
ShortcutForms MakeShortcut(std::uint64_t seed, std::string_view suffix);

// One 200 MB-class shortcut file: `blockCount` copies of the same block of lines.
struct HugeShortcut {
    std::string originalBlock;
    std::string convertedBlock;
    std::size_t blockCount = 0;
};
HugeShortcut MakeHugeShortcut(std::size_t bytes, std::string_view suffix);

struct TreeEntry {
    std::string relativePath;  // '/' separated, names in code page 932
    bool shortcut = false;
    std::uint64_t seed = 0;
};

class FavoritesTree {
public:
    FavoritesTree(std::size_t shortcutCount, std::uint64_t seed, std::string_view suffix);

    enum class Form { Original, Converted };
    // Creates the folders and files below `root`, an existing empty folder.
    void Write(const std::string& root, Form form) const;

    // The bytes a file must hold after an operation that leaves it in `form`; files that are
    // not shortcuts always keep their original bytes.
    std::string Expected(const TreeEntry& entry, Form form) const;
    std::string ExpectedReverted(const TreeEntry& entry) const;

    const std::vector<std::string>& Folders() const { return m_folders; }
    const std::vector<TreeEntry>& Entries() const { return m_entries; }
    std::size_t ShortcutCount() const { return m_shortcutCount; }
    std::size_t RoutedCount() const { return m_routedCount; }
    // The longest folder path below the root, in bytes: the walk refuses patterns of 260 bytes.
    std::size_t DeepestFolderPathLength() const;

private:
    std::string m_suffix;
    std::vector<std::string> m_folders;  // relative, parents before children
    std::vector<TreeEntry> m_entries;
    std::size_t m_shortcutCount = 0;
    std::size_t m_routedCount = 0;
};

}  // namespace bench
