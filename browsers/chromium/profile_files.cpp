/*
 * Builds the paths of a profile's companion files and reads from its Preferences whether an
 * account is named, keeping a plain no apart from no answer.
 */
#include "profile_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vostrane/os/path.h"
#include "whole_file.h"

namespace vostrane::browsers::chromium {

std::string EncryptedCopyOf(const std::string& profile, const std::string& file) {
    return fs::Join(profile, "Encrypted" + fs::Name(file) + "2");
}

std::string PreferencesOf(const std::string& profile) { return fs::Join(profile, "Preferences"); }

std::optional<bool> IsSignedIn(const fs::Folder& profile, const std::string& profilePath) {
    nlohmann::json preferences;
    switch (ReadJsonObject(profile, PreferencesOf(profilePath), preferences)) {
    case FileRead::Read: break;
    // A missing file settles the question as no, while the other failures leave it open, so
    // callers must test for a value before using it.
    case FileRead::Gone: return false;
    default: return std::nullopt;
    }
    // The primary account, and every account the browser is signed in to, with its address.
    auto named = [](const nlohmann::json* value) {
        // The type test must come before get_ref, which throws on a value that is no string; an
        // empty string names no account.
        return value && value->is_string() && !value->get_ref<const std::string&>().empty();
    };
    if (named(Member(Member(Member(&preferences, "google"), "services"), "account_id")))
        return true;
    const nlohmann::json* accounts = Member(&preferences, "account_info");
    // One entry with an address is enough, even where the primary account's id is empty.
    return accounts && accounts->is_array() &&
           std::any_of(accounts->begin(), accounts->end(), [&](const nlohmann::json& account) {
               return named(Member(&account, "email"));
           });
}

}  // namespace vostrane::browsers::chromium
