#pragma once
// A Favorites-like tree of a few hundred shortcut files, with the form each file takes after a
// convert and after a revert, and a check of a tree against the forms its files may be in.
#include <cstddef>
#include <string>
#include <vector>

#include "test_tree.h"

struct ShortcutFile {
    std::string relative;   // below the tree's folder, parts separated by '/'
    std::string original;
    std::string converted;  // after ConvertShortcut
    std::string reverted;   // after RevertShortcut of the converted form
    bool convertChangesLine;
    bool revertChangesLine;
};

struct ShortcutTree {
    std::vector<std::string> folders;  // in creation order, parents first
    std::vector<ShortcutFile> files;   // everything the walk hands to the rewriter
};

// `files` small shortcut files spread over nested folders (LF and CR LF line ends, a last line
// without LF, code page 932 bytes, ms-help and mailto addresses, converted ones, a shell link
// named like a shortcut), and `bigFiles` more that each hold a line of `bigLineBytes` bytes.
ShortcutTree MakeShortcutTree(int files, int bigFiles, std::size_t bigLineBytes);

// Makes `folder` (relative to `tree`; "" for its root) and writes the folders and original files
// into it.
void WriteShortcutTree(TestTree& tree, const std::string& folder, const ShortcutTree& shortcuts);

// Which form a batch takes each file from and to.
enum class Batch { Convert, Revert };

struct TreeState {
    std::vector<std::string> problems;  // empty when the tree is as it may be
    int pending = 0;        // files still in the form the batch starts from, that it will change
    int leftoverCopies = 0;  // complete ones
    int emptyCopies = 0;
};

// Checks that every file holds exactly the form the batch starts from or the one it ends in,
// and that the only other files are temporary copies ("<file>.tmp") holding the complete form
// the batch ends in, or nothing at all.
TreeState CheckShortcutTree(const TestTree& tree, const std::string& folder,
                            const ShortcutTree& shortcuts, Batch batch);
