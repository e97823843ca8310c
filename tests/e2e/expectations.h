#pragma once
// What the end-to-end tests expect of every shortcut and every message box.
#include <gtest/gtest.h>

#include <string>

#include "e2e_driver.h"
#include "generated_tree.h"
#include "tree_file.h"

using e2e::RewrittenMessage;
using fixtures::kNetworkSuffix;
using fixtures::Shortcut;

// Every box the program shows is captioned with its executable's base name and carries the
// exclamation icon.
inline void ExpectProgramBox(const e2e::BoxReading& box, const std::string& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Vostrane");
    EXPECT_STREQ(e2e::ToString(box.icon), "exclamation");
}
