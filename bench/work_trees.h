#pragma once
// The trees vostrane_bench works on, in its work folder: written once per size, copied afresh
// for every run, removed when done.
#include <string>

#include "generated_tree.h"

namespace bench {

void RemoveTree(const std::string& path);

// Copies outside the timed region, then writes the copy back to disk so that the next run does
// not pay for it; nothing is dropped from the page cache.
void CopyTree(const std::string& from, const std::string& to);

// `tree` in `form` at `root`, which must not exist yet.
void WriteTree(const fixtures::GeneratedTree& tree, const std::string& root, fixtures::Form form);

}  // namespace bench
