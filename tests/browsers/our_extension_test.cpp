// Telling our extension in a profile: by the ids the host's manifests allow, looked up in a
// Chromium profile's Preferences that the browser wrote with an extension loaded, disabled and
// force-installed (browser_files.h; the id is the one make_chromium_extension_fixtures.py made),
// and in the records Firefox keeps in a profile's extensions.json.
#include "our_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser_files.h"
#include "host_manifest.h"
#include "addon_tags.h"
#include "our_addon.h"

namespace {

using nlohmann::json;
using vostrane::browsers::AllowedAddonIds;
using vostrane::browsers::AllowedExtensionIds;
using vostrane::browsers::chromium::HasExtensionEnabled;
using vostrane::browsers::firefox::AddonUuid;
using vostrane::browsers::firefox::HasAddonActive;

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

TEST(OurExtension, FirefoxsHostManifestAllowsOnlyAddonIds) {
    const struct {
        const char* manifest;
        std::vector<std::string> ids;
    } cases[] = {
        {R"({"allowed_extensions": ["vostrane@mirel.net", "{8a3f1c2e-0b4d-4e5f-9a6b-7c8d9e0f1a2b}",
                                    "@short"]})",
         {"vostrane@mirel.net", "{8a3f1c2e-0b4d-4e5f-9a6b-7c8d9e0f1a2b}", "@short"}},
        // No domain, no @, a character an id cannot hold, a GUID of the wrong form, the
        // Chromium family's origins, an entry that is no string, too long.
        {R"({"allowed_extensions": ["vostrane@", "vostrane", "vo strane@mirel.net",
                                    "{8a3f1c2e-0b4d-4e5f-9a6b-7c8d9e0f1a2}",
                                    "chrome-extension://abcdefghijklmnopabcdefghijklmnop/", 7,
                                    "a@bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"]})",
         {}},
        {R"({"allowed_origins": ["vostrane@mirel.net"]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        EXPECT_EQ(AllowedAddonIds(json::parse(c.manifest)), c.ids);
    }
}

// Firefox's record as it wrote it for the add-on force-installed by policy (id, location
// "app-profile", active) and as it keeps one a user disabled (active false).
TEST(OurExtension, AFirefoxProfileHasTheAddonWhileItsRecordIsActive) {
    const std::vector<std::string> ids = {"vostrane@mirel.net"};
    const struct {
        const char* what;
        const char* extensions;
        bool has;
    } cases[] = {
        {"installed", R"({"addons": [{"id": "vostrane@mirel.net", "location": "app-profile",
                                      "active": true, "userDisabled": false}]})",
         true},
        {"disabled", R"({"addons": [{"id": "vostrane@mirel.net", "active": false,
                                     "userDisabled": true}]})",
         false},
        {"another add-on", R"({"addons": [{"id": "other@mirel.net", "active": true}]})", false},
        {"active not a boolean", R"({"addons": [{"id": "vostrane@mirel.net", "active": 1}]})",
         false},
        {"no list", R"({"addons": {"vostrane@mirel.net": {"active": true}}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json extensions = json::parse(c.extensions);
        EXPECT_EQ(HasAddonActive(&extensions, ids), c.has);
    }
    EXPECT_FALSE(HasAddonActive(nullptr, ids));
}

// The UUIDs Firefox ESR 153's prefs.js recorded with the add-on installed (the line as written,
// but for two of its built-in add-ons): the add-on's own, whatever else the file holds.
TEST(OurExtension, AFirefoxProfileRecordsTheAddonsUuid) {
    constexpr char kWritten[] =
        R"(user_pref("extensions.webextensions.uuids", "{\"formautofill@mozilla.org\":)"
        R"(\"6f46f03f-b8e8-4832-a0cc-db58e1b570d5\",\"vostrane@mirel.net\":)"
        R"(\"c4a62f8a-0362-4917-8842-d1a9d8baaa4b\"}");)";
    const std::string uuid = "c4a62f8a-0362-4917-8842-d1a9d8baaa4b";
    const struct {
        const char* what;
        std::string prefs;
        std::string found;
    } cases[] = {
        {"among others",
         std::string("user_pref(\"a\", 1);\n") + kWritten + "\nuser_pref(\"b\", 2);\n", uuid},
        {"the last line, with no line end", kWritten, uuid},
        {"another add-on's only",
         R"(user_pref("extensions.webextensions.uuids", "{\"x@y\":\"1\"}");)", ""},
        {"not JSON", R"(user_pref("extensions.webextensions.uuids", "{\"vostrane@mirel.net\"");)",
         ""},
        {"the string not closed", R"(user_pref("extensions.webextensions.uuids", "{)", ""},
        {"a UUID that is no string",
         R"(user_pref("extensions.webextensions.uuids", "{\"vostrane@mirel.net\":1}");)", ""},
        {"only in a comment", std::string("// ") + kWritten, ""},
        {"none", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AddonUuid(c.prefs, "vostrane@mirel.net"), c.found);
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
