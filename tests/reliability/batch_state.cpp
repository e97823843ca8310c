#include "shortcut_tree.h"

#include <map>

#include "line_rules.h"
#include "network_suffix.h"

namespace {

std::string SmallShortcut(int i) {
    const std::string n = std::to_string(i);
    const std::string& S = g_strNetworkSuffix;
    switch (i / 3 % 8) {
    case 0: return "[InternetShortcut]\r\nURL=http://host" + n + ".example/path/" + n + ".html\r\n";
    case 1: return "[DEFAULT]\nBASEURL=http://h" + n + ":8080/\n[InternetShortcut]\nURL=http://h" + n +
                   ":8080/x?y=1\nIconIndex=0\n";
    case 2: return "[InternetShortcut]\r\nURL=https://user@h" + n + "?q=/x";
    case 3: return "[\x93\xfa\x96\x7b]\r\nURL=http://h" + n + "/\x95\x5c\x83\x5c\r\nName=\x95\x5c\r\n";
    case 4: return "[InternetShortcut]\r\nURL=ms-help://x/" + n + "\r\n";
    case 5: return "[InternetShortcut]\r\nURL=http://h" + n + S + "/already\r\n";
    case 6: return "[InternetShortcut]\r\nURL=mailto:someone" + n + "@example.com\r\n";
    default: return "[InternetShortcut]\r\nURL=file:///C:/" + n + ".htm\r\nA=\rx\x1a\r\n";
    }
}

std::string BigShortcut(int j, std::size_t lineBytes) {
    if (j % 2 == 0)
        return "[InternetShortcut]\r\nURL=http://big" + std::to_string(j) + ".example/" +
               std::string(lineBytes, 'p') + "\r\nIconIndex=1\n";
    // Its "//", and so the point where the suffix goes, comes only at the line's end.
    return "[DEFAULT]\r\nBASEURL=" + std::string(lineBytes, 'q') + "http://late/x\r\n";
}

ShortcutFile Forms(std::string relative, std::string original) {
    ShortcutFile file{std::move(relative), std::move(original), {}, {}, false, false};
    if (!vostrane::RewriteText(file.original, vostrane::Direction::Convert, g_strNetworkSuffix,
                               file.converted, file.convertChangesLine)) {
        file.converted = file.reverted = file.original;  // no text: never touched
        return file;
    }
    vostrane::RewriteText(file.converted, vostrane::Direction::Revert, g_strNetworkSuffix,
                          file.reverted, file.revertChangesLine);
    return file;
}

}  // namespace

ShortcutTree MakeShortcutTree(int files, int bigFiles, std::size_t bigLineBytes) {
    ShortcutTree tree;
    tree.folders = {"my.url", "\x95\x5c", ".hidden"};
    for (int k = 0; k < 8; ++k) {
        tree.folders.push_back("sub" + std::to_string(k));
        tree.folders.push_back("sub" + std::to_string(k) + "/deep");
    }
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        std::string name;
        switch (i % 6) {
        case 0: name = "f" + n + ".url"; break;
        case 1: name = "sub" + std::to_string(i % 8) + "/F" + n + ".URL"; break;
        case 2: name = "sub" + std::to_string(i % 8) + "/deep/" + n + ".url.bak"; break;
        case 3: name = "my.url/readme" + n + ".txt"; break;
        case 4: name = "\x95\x5c/\x83\x5c" + n + ".url"; break;
        default: name = ".hidden/.h" + n + ".url"; break;
        }
        tree.files.push_back(Forms(name, SmallShortcut(i)));
    }
    tree.files.push_back(Forms("shell-link.url", std::string("L\0\0\0\x01\x14\x02\0URL=http://h/", 20)));
    for (int j = 0; j < bigFiles; ++j)
        tree.files.push_back(Forms("sub" + std::to_string(j % 8) + "/big" + std::to_string(j) + ".url",
                                   BigShortcut(j, bigLineBytes)));
    return tree;
}

void WriteShortcutTree(TestTree& tree, const std::string& folder, const ShortcutTree& shortcuts) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    if (!folder.empty()) tree.MakeFolder(folder);
    for (const std::string& sub : shortcuts.folders) tree.MakeFolder(prefix + sub);
    for (const ShortcutFile& file : shortcuts.files) tree.Write(prefix + file.relative, file.original);
}

TreeState CheckShortcutTree(const TestTree& tree, const std::string& folder,
                            const ShortcutTree& shortcuts, Batch batch) {
    const std::string prefix = folder.empty() ? "" : folder + "/";
    std::map<std::string, const ShortcutFile*> expected;
    for (const ShortcutFile& file : shortcuts.files) expected[prefix + file.relative] = &file;
    auto from = [batch](const ShortcutFile& file) -> const std::string& {
        return batch == Batch::Convert ? file.original : file.converted;
    };
    auto to = [batch](const ShortcutFile& file) -> const std::string& {
        return batch == Batch::Convert ? file.converted : file.reverted;
    };

    TreeState state;
    std::map<std::string, bool> seen;
    for (const std::string& path : tree.Files()) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        seen[path] = true;
        const auto found = expected.find(path);
        if (found != expected.end()) {
            const ShortcutFile& file = *found->second;
            const std::string bytes = tree.Read(path);
            if (bytes == to(file)) continue;
            if (bytes == from(file)) {
                state.pending += batch == Batch::Convert ? file.convertChangesLine : file.revertChangesLine;
                continue;
            }
            state.problems.push_back(path + " holds neither of its two forms");
            continue;
        }
        const std::size_t cut = path.size() >= 4 ? path.size() - 4 : 0;
        const auto base = expected.find(path.substr(0, cut));
        if (path.compare(cut, 4, ".tmp") != 0 || base == expected.end()) {
            state.problems.push_back(path + " should not be there");
        } else if (const std::string bytes = tree.Read(path); bytes.empty()) {
            ++state.emptyCopies;
        } else if (bytes != to(*base->second)) {
            state.problems.push_back(path + " is not a complete copy (" + std::to_string(bytes.size()) +
                                     " bytes of " + std::to_string(to(*base->second).size()) + ")");
        } else {
            ++state.leftoverCopies;
        }
    }
    for (const auto& entry : expected)
        if (!seen.count(entry.first)) state.problems.push_back(entry.first + " is missing");
    return state;
}
