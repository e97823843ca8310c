#pragma once
// What the parent checks after every run, outside the timed region.
#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "favorites_tree.h"

namespace bench {

// Problems found in the tree at `root` against the bytes every file holds in `form`; empty when
// it holds exactly the generated files (no file missing, none left over) with those bytes.
std::vector<std::string> CheckTree(const std::string& root, const fixtures::FavoritesTree& tree,
                                   fixtures::Form form);

// Inode and modification time of every file and folder below `root`: a run that wrote
// nothing leaves them all as they were (a temporary copy created and removed again would
// still change its folder's time).
struct Stamp {
    ino_t inode;
    timespec modified;
};
std::map<std::string, Stamp> TakeStamps(const std::string& root);
std::vector<std::string> CompareStamps(const std::map<std::string, Stamp>& before,
                                       const std::map<std::string, Stamp>& after);

// The same for a tree that holds one huge shortcut file made of `blockCount` copies of `block`.
std::vector<std::string> CheckRepeatedBlocks(const std::string& path, const std::string& block,
                                             std::size_t blockCount);

}  // namespace bench
