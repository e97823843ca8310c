#pragma once
// What the end-to-end tests expect of every shortcut and every message box.
#include <gtest/gtest.h>

#include <string>

#include "e2e_driver.h"

// What the convert command puts behind the host and port of every address.
inline const std::string kSuffix = "." VOSTRANE_NETWORK_DOMAIN ":8090";

inline std::string Shortcut(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

inline std::string RewrittenMessage(int count) {
    return std::to_string(count) + " 個のURLを書き換えました。";
}

// Every box the program shows is captioned with its executable's base name and carries the
// exclamation icon.
inline void ExpectProgramBox(const e2e::BoxReading& box, const std::string& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Vostrane");
    EXPECT_STREQ(e2e::ToString(box.icon), "exclamation");
}
