// Telling our extension in a Chromium profile: by the ids the host's manifest allows, looked up
// in the Preferences that the browser wrote with an extension loaded, disabled and
// force-installed (browser_files.h); the id is the one make_chromium_extension_fixtures.py made.
#include "our_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser_files.h"

namespace {

using nlohmann::json;
using vostrane::browsers::chromium::AllowedExtensionIds;
using vostrane::browsers::chromium::HasExtensionEnabled;

std::string FixtureId() {
    const std::string& text = browser_files::chromium_extension_id;
    return text.substr(0, text.find_first_of("\r\n"));
}

// An id of the right form that no fixture holds.
constexpr char kOtherId[] = "abcdefghijklmnopabcdefghijklmnop";

TEST(OurExtension, TheHostManifestAllowsOnlyWellFormedExtensionOrigins) {
    const struct {
        const char* manifest;
        std::vector<std::string> ids;
    } cases[] = {
        {R"({"allowed_origins": ["chrome-extension://abcdefghijklmnopabcdefghijklmnop/"]})",
         {kOtherId}},
        {R"({"allowed_origins": ["chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
                                 "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"]})",
         {kOtherId, "ponmlkjihgfedcbaponmlkjihgfedcba"}},
        // Not an origin of a Chromium extension, an id with a letter past p or of another
        // length, no slash after the id, a path after it, an entry that is no string.
        {R"({"allowed_origins": ["moz-extension://abcdefghijklmnopabcdefghijklmnop/",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmnoq/",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmno/",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmnop",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmnop/x/",
                                 7]})",
         {}},
        {R"({"allowed_origins": "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"})", {}},
        {R"({"name": "net.mirel.vostrane"})", {}},
        {R"([])", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(AllowedExtensionIds(json::parse(c.manifest)), c.ids);
    }
}

// The disabled fixture's record of the extension, as if the policy had installed it: the
// browser lets no user disable one it force-installs, so only the record's reasons come from
// the disabled profile.
std::string DisabledAsForced() {
    json preferences = json::parse(browser_files::chromium_preferences_extension_disabled);
    const json forced = json::parse(browser_files::chromium_preferences_extension_forced);
    json& entry = preferences["extensions"]["settings"][FixtureId()];
    entry["location"] = forced["extensions"]["settings"][FixtureId()]["location"];
    return preferences.dump();
}

TEST(OurExtension, IsFoundByItsIdWhereTheBrowserRecordedItInstalled) {
    const std::string id = FixtureId();
    ASSERT_EQ(id.size(), 32u);
    const std::string disabled = DisabledAsForced();
    const struct {
        const char* what;
        const std::string& preferences;
        std::vector<std::string> ids;
        bool found;
    } cases[] = {
        {"force-installed by policy",
         browser_files::chromium_preferences_extension_forced,
         {id},
         true},
        {"one of several ids",
         browser_files::chromium_preferences_extension_forced,
         {kOtherId, id},
         true},
        {"disabled", disabled, {id}, false},
        // Loaded by the command line of one start: the record stays after starts without it.
        {"loaded by --load-extension",
         browser_files::chromium_preferences_extension_loaded,
         {id},
         false},
        // The browser's own and the stand-in are there, but not the extension asked for.
        {"another extension",
         browser_files::chromium_preferences_extension_forced,
         {kOtherId},
         false},
        {"no host manifest", browser_files::chromium_preferences_extension_forced, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json preferences = json::parse(c.preferences);
        EXPECT_EQ(HasExtensionEnabled(&preferences, nullptr, c.ids), c.found);
        // Where the browser protects its settings (Windows), it keeps them in Secure Preferences.
        EXPECT_EQ(HasExtensionEnabled(nullptr, &preferences, c.ids), c.found);
    }
}

TEST(OurExtension, SecurePreferencesDecideForAnIdTheyRecord) {
    const auto settings = [](const char* entry) {
        return json::parse(std::string(R"({"extensions": {"settings": {")") + kOtherId + R"(": )" +
                           entry + "}}}");
    };
    const json enabled = settings(R"({"disable_reasons": []})");
    const json disabled = settings(R"({"disable_reasons": [1]})");
    const json none = json::parse(R"({"profile": {"name": "Person 1"}})");
    const std::vector<std::string> ids = {kOtherId};
    EXPECT_FALSE(HasExtensionEnabled(&enabled, &disabled, ids));
    EXPECT_TRUE(HasExtensionEnabled(&disabled, &enabled, ids));
    EXPECT_TRUE(HasExtensionEnabled(&enabled, &none, ids));
    EXPECT_FALSE(HasExtensionEnabled(&none, &none, ids));
    // Older versions kept the reasons as a mask, zero for an enabled extension.
    const json maskEnabled = settings(R"({"disable_reasons": 0})");
    const json maskDisabled = settings(R"({"disable_reasons": 2})");
    const json notAnEntry = settings(R"("installed")");
    EXPECT_TRUE(HasExtensionEnabled(&none, &maskEnabled, ids));
    EXPECT_FALSE(HasExtensionEnabled(&none, &maskDisabled, ids));
    EXPECT_FALSE(HasExtensionEnabled(&none, &notAnEntry, ids));
}

}  // namespace
