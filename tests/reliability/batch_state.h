#pragma once
// Where a batch over a generated tree may stand at any moment, killed or not: every file holds
// the form the batch takes it from or the form it leaves it in, byte for byte as the generator
// made them, and the only other files are temporary copies.
#include <string>
#include <vector>

#include "generated_tree.h"
#include "vostrane/line_rules.h"
#include "test_tree.h"

// The form a batch of `direction` takes every file from, and the one it leaves it in.
fixtures::Form StartForm(vostrane::Direction direction);
fixtures::Form EndForm(vostrane::Direction direction);

struct BatchState {
    std::vector<std::string> problems;  // empty when the tree is as it may be
    int pending = 0;  // files still in the start form, where it differs from the end form
    // Those of them, and of the leftover copies, whose rewrite the batch counts: a line changes.
    int pendingCounted = 0;
    int leftoverCopies = 0;  // complete ones
    int emptyCopies = 0;
};

// Checks `folder` (relative to `tree`), into which `shortcuts` were written: every file holds
// its start or its end form, and the only other files are temporary copies ("<file>.tmp",
// "<file>.1.tmp", ...) holding one of their file's complete forms, or nothing at all.
BatchState CheckBatchState(const TestTree& tree, const std::string& folder,
                           const fixtures::GeneratedTree& shortcuts, vostrane::Direction direction);
