/*
 * Builds the share on which status and convert runs are tested: for a named case a folder of
 * shortcuts, browser profiles or links, and a ShareCase saying what the runs must exit with,
 * print, name and change. MakeProfileShare first makes the victim's folders, which the link cases
 * point to and from which the damaged database is cut, then calls one maker per case with that
 * case's own folder. The makers write their files through the small Write helpers, which enter the
 * expected result in the case's Changes as they go. Anything written but not entered there is a
 * file the case does not expect to change. A case that the platform or the account cannot stage
 * gets a reason in `unavailable`.
 */
#include "profile_share.h"

#include <functional>
#include <string>

#include "browser_files.h"
#include "firefox_files.h"
#include "fixture_bookmarks.h"
#include "places_fixture.h"
#include "tree_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace profile_share {
namespace {

using fixtures::Routed;
using fixtures::TreeFile;
using fixtures::Untouched;

// Expected where the link is itself the path handed to the run; a link found through a browser's
// own list of profiles is expected with the text below instead.
const char kGivenLink[] = "the folder given is a link: not followed";
// A profile folder that a browser's data folder lists and that is a link: the walk of the data
// folder names it, as it names every link leading out, once.
const char kProfileLink[] = "a linked folder leading out of the folder: not followed";
const char kNotPlaces[] = "not a bookmarks file the browser would load";
const char kUnreadable[] = "could not be opened or read";

// The least a written profile's Preferences holds here; MakeProfileShare also uses it as the
// marker file of folder-with-preferences.
const std::string kPerson = R"({"profile": {"name": "Person"}})";
// Lists no profile, so a Default folder beside it has to be found on disk and not by this list.
const std::string kEmptyLocalState = R"({"profile": {"info_cache": {}}})";

// What a convert says of one browser's fixture: its routed bookmarks changed and the ones the
// browser would drop routed failed, beside `shortcuts` shortcut files routed and `placesNamed`
// places that the run names and counts as files it could not change.
std::string FixtureConverted(const fixture_bookmarks::FixtureSet& fixture, int shortcuts = 0,
                             int placesNamed = 0) {
    // Shortcut files and bookmarks share one total: with `shortcuts` 2 the first line counts the
    // fixture's routed bookmarks plus 2.
    std::string out = std::to_string(fixture.Routed() + shortcuts) + " 個のURLを書き換えました。\n";
    // The line about files stands between the other two and is left out altogether when nothing is
    // named, so a count of 0 is never expected in print.
    if (placesNamed)
        out += std::to_string(placesNamed) + " 個のファイルを書き換えられませんでした。\n";
    // Bookmarks that are refused are counted apart from files that could not be changed. The cases
    // that expect this text also expect convert to exit with 1.
    return out + std::to_string(fixture.Refused()) +
           " 個のブックマークを書き換えられませんでした。\n";
}
// Nothing changed and one place named: the whole output of a convert whose only target is a
// refused link or a bad database.
const char kOneFailed[] =
    "0 個のURLを書き換えました。\n1 個のファイルを書き換えられませんでした。\n";

// Makes the folder and its parents from the top down: for "a/b/c" it tries "a", then "a/b", and
// the last line makes "a/b/c". Folders that exist are passed over, since several files of a case
// share their parents.
void MakeFolders(TestTree& tree, const std::string& relative) {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1))
        if (!tree.Exists(relative.substr(0, slash))) tree.MakeFolder(relative.substr(0, slash));
    if (!tree.Exists(relative)) tree.MakeFolder(relative);
}

// `relative` must hold a slash: the part before the last one is made as a folder, and with no
// slash that part would be the whole name.
void WriteFile(TestTree& tree, const std::string& relative, const std::string& bytes) {
    MakeFolders(tree, relative.substr(0, relative.rfind('/')));
    tree.Write(relative, bytes);
}

// `files` below `folder`, each that a convert changes entered in `changes`.
void WriteShortcuts(TestTree& tree, const std::string& folder, const std::vector<TreeFile>& files,
                    Changes& changes) {
    // `file.path` may name subfolders, as "sub/b.url" does; WriteFile makes them.
    for (const TreeFile& file : files) {
        const std::string path = folder + "/" + file.path;
        WriteFile(tree, path, file.original);
        // Only a file whose converted bytes differ is entered, so the Untouched ones are written
        // to disk but stay out of the expected changes.
        if (file.converted != file.original) changes.files[path] = file.converted;
    }
}

// A Chromium profile holding the browser's bookmarks; returns its Bookmarks file.
std::string WriteChromiumProfile(TestTree& tree, const std::string& profile,
                                 const std::string& preferences = kPerson) {
    // Preferences is written beside Bookmarks so that the folder has the shape of a profile; a
    // caller can pass other contents to test how they are taken.
    WriteFile(tree, profile + "/Preferences", preferences);
    WriteFile(tree, profile + "/Bookmarks", browser_files::chromium_bookmarks);
    return profile + "/Bookmarks";
}

// A User Data folder with `localState` and a Default profile; returns its Bookmarks file.
std::string WriteUserData(TestTree& tree, const std::string& userData,
                          const std::string& localState = kEmptyLocalState) {
    // Local State belongs in the User Data folder itself, one level above the profile. The
    // returned path is what callers use as the key in `converted.files`.
    WriteFile(tree, userData + "/Local State", localState);
    return WriteChromiumProfile(tree, userData + "/Default");
}

// SQLite creates the database file but not the folders above it, so these are made first.
// WritePlaces closes its connection before it returns, and the database stays in write-ahead mode.
void WriteFirefoxProfile(TestTree& tree, const std::string& profile) {
    MakeFolders(tree, profile);
    WritePlaces(tree.Path(profile + "/places.sqlite"), firefox_files::firefox_places);
}

// The start of Firefox's database, cut short, which SQLite cannot read.
std::string DamagedPlaces(const TestTree& tree) {
    // Reads the victim's database, so MakeVictim must have run before. The file header survives
    // the cut, but the pages after the first 4096 bytes are gone.
    return tree.Read(std::string(kVictim) + "/firefox-profile/places.sqlite").substr(0, 4096);
}

// What the victim's shortcut would become if a run went through the link. The path is the real one
// below kVictim, not the one through the link, and the address must match the one MakeVictim
// writes.
Changes VictimFavoritesRouted() {
    return {{{std::string(kVictim) + "/Favorites/v.url",
              Routed("v.url", "http://victim.example", "/").converted}},
            {}};
}
// The same for the Chromium profile, which is reached both by a link to the User Data folder and
// by a link to its Default profile.
Changes VictimBookmarksRouted() {
    return {{{std::string(kVictim) + "/User Data/Default/Bookmarks",
              browser_files::chromium_bookmarks_routed}},
            {}};
}
// A Firefox profile is entered by its folder in the second member, without expected bytes; the
// first member, for files, stays empty.
Changes VictimFirefoxRouted() { return {{}, {std::string(kVictim) + "/firefox-profile"}}; }

// The targets of the links. The names used here are repeated in the Victim...Routed functions and
// in the targets given to LinkToVictim, so a change in one place has to be made in all.
void MakeVictim(TestTree& tree) {
    const std::string victim = kVictim;
    // WriteShortcuts needs somewhere to enter its changes, but the victim's files are not expected
    // to change, so the entries are dropped.
    Changes ignored;
    WriteShortcuts(tree, victim + "/Favorites", {Routed("v.url", "http://victim.example", "/")},
                   ignored);
    WriteUserData(tree, victim + "/User Data");
    WriteFirefoxProfile(tree, victim + "/firefox-profile");
}

// A link at `link` to `target` in the victim's folders.
void LinkToVictim(TestTree& tree, const std::string& target, const std::string& link,
                  ShareCase& c) {
    // Only the parents of the link are made; the last part of the path has to stay free for the
    // link itself.
    MakeFolders(tree, link.substr(0, link.rfind('/')));
    if (!tree.Link(tree.Path(std::string(kVictim) + "/" + target), link, true))
        c.unavailable = "no links can be made here";
    // Set even when the link could not be made; `unavailable` then tells why the case cannot be
    // run.
    c.link = link;
}

ShareCase ShortcutRules(TestTree& tree, const std::string& folder) {
    // A line that would be an address in a shortcut, put into files that are none, so that a run
    // which picked them by their contents or by part of the name would change them.
    const std::string address = "URL=http://example.com/\n";
    ShareCase c;
    WriteShortcuts(tree, folder,
                   {
                       Routed("Site.Url", "http://site.example", "/"),
                       Untouched("lf.url", "[InternetShortcut]\nIconIndex=1\n"),
                       Untouched("web.urls/run.sh", "#!/bin/sh\n" + address + "echo ok\n"),
                       Untouched("notes.url.txt", address),
                       Untouched("x.url.orig", address),
                   },
                   c.converted);
    // Written with WriteFile and not WriteShortcuts, which would enter it as converted: its
    // address could be changed, but the file is read-only and must be named as failed. The
    // attribute is set after the write.
    WriteFile(tree, folder + "/ro.url", Routed("ro.url", "http://ro.example", "/").original);
    tree.SetReadOnly(folder + "/ro.url", true);
    c.given = folder;
    // Named like a shortcut, inside the folder walked.
    c.report = folder + "/run.url";
    // One shortcut changed, Site.Url, and one file failed, ro.url; the single failure is enough
    // for exit code 1.
    c.convertExit = 1;
    c.convertOut = "1 個のURLを書き換えました。\n1 個のファイルを書き換えられませんでした。\n";
    c.convertNamed = {{folder + "/ro.url", "read-only"}};
    return c;
}

// A folder whose path is longer than the 260 bytes where the narrow calls of Windows stop: the
// wide ones reach it, as POSIX does.
ShareCase LongPath(TestTree& tree, const std::string& folder) {
    constexpr std::size_t kNarrowLimit = 260;
    const std::string level(100, 'd');
    // The full path is measured, not the part below the tree, as the limit applies to the full
    // one. Each turn adds 101 bytes: a start of 60 grows to 161 and then 262, where the loop
    // stops. A single level stays at 100 bytes, so that no folder name is too long in itself.
    std::string deep = folder;
    while (tree.Path(deep).size() <= kNarrowLimit) deep += "/" + level;
    ShareCase c;
    c.given = folder;
    WriteShortcuts(tree, deep, {Routed("deep.url", "http://deep.example", "/")}, c.converted);
    c.convertOut = "1 個のURLを書き換えました。\n";
    return c;
}

// A folder that the account of the run may not open, beside a shortcut it may change: the run must
// name the folder, go on, and still convert a.url.
ShareCase UnopenableFolder([[maybe_unused]] TestTree& tree, const std::string& folder) {
    ShareCase c;
    const std::string favorites = folder + "/Favorites";
    c.given = favorites;
    c.asNobody = true;
#ifdef _WIN32
    c.unavailable = "a folder that nobody may open is made with POSIX permissions";
#else
    // Root is needed to switch to another account, and root itself passes over permission bits, so
    // the run cannot be made as root either.
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        c.unavailable = "running as nobody needs root and setpriv";
    // Takes the entry for locked/b.url and is then dropped, because that file cannot be reached
    // and must stay as it is.
    Changes locked;
    WriteShortcuts(tree, favorites, {Routed("a.url", "http://a.example", "/")}, c.converted);
    WriteShortcuts(tree, favorites, {Routed("locked/b.url", "http://b.example", "/")}, locked);
    // The tree's root, the share and the case's folder must be open to others, or nobody would not
    // get as far as Favorites. Favorites and a.url are then made writable for it, and `locked`
    // loses its permissions last, after b.url was written into it.
    for (const std::string& relative : {std::string(), std::string(kShare), folder})
        ::chmod(tree.Path(relative).c_str(), 0755);
    ::chmod(tree.Path(favorites).c_str(), 0777);
    ::chmod(tree.Path(favorites + "/a.url").c_str(), 0666);
    ::chmod(tree.Path(favorites + "/locked").c_str(), 0);
    // The folder counts as one failure in both runs: status exits with 1 and names it, and convert
    // counts it as one file beside the one address it changes.
    c.statusExit = 1;
    c.statusNamed = {{favorites + "/locked", "the folder could not be opened"}};
    c.convertExit = 1;
    c.convertOut = "1 個のURLを書き換えました。\n1 個のファイルを書き換えられませんでした。\n";
    c.convertNamed = c.statusNamed;
#endif
    return c;
}

// `followed` holds what the victim's files would become if the link were followed; `converted`
// stays empty, since the link is refused and nothing lies beside it.
ShareCase GivenLink(TestTree& tree, const std::string& link, const std::string& target,
                    const Changes& followed) {
    ShareCase c;
    LinkToVictim(tree, target, link, c);
    c.given = link;
    c.statusExit = 1;
    c.statusNamed = {{link, kGivenLink}};
    c.convertExit = 1;
    c.convertOut = kOneFailed;
    c.convertNamed = c.statusNamed;
    c.followed = followed;
    return c;
}

// One real profile and one linked one, both listed in info_cache. Default is converted as usual;
// Linked is named and adds one to the files that could not be changed.
ShareCase ListedChromiumProfileLink(TestTree& tree, const std::string& folder) {
    const std::string userData = folder + "/User Data";
    ShareCase c;
    c.converted.files[WriteUserData(
        tree, userData, R"({"profile": {"info_cache": {"Default": {}, "Linked": {}}}})")] =
        browser_files::chromium_bookmarks_routed;
    LinkToVictim(tree, "User Data/Default", userData + "/Linked", c);
    c.given = userData;
    c.statusExit = 1;
    c.statusNamed = {{userData + "/Linked", kProfileLink}};
    c.convertExit = 1;
    c.convertOut = FixtureConverted(fixture_bookmarks::Chromium(), 0, 1);
    c.convertNamed = c.statusNamed;
    c.followed = VictimBookmarksRouted();
    return c;
}

// Path in profiles.ini is relative to the folder of that file, so the link has to stand at
// Profiles/x1y2.default below `data`. It is the only profile listed, so nothing is converted.
ShareCase ListedFirefoxProfileLink(TestTree& tree, const std::string& folder) {
    const std::string data = folder + "/firefox";
    ShareCase c;
    WriteFile(tree, data + "/profiles.ini",
              "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/x1y2.default\r\n"
              "Default=1\r\n\r\n[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n");
    LinkToVictim(tree, "firefox-profile", data + "/Profiles/x1y2.default", c);
    c.given = data;
    c.statusExit = 1;
    c.statusNamed = {{data + "/Profiles/x1y2.default", kProfileLink}};
    c.convertExit = 1;
    c.convertOut = kOneFailed;
    c.convertNamed = c.statusNamed;
    c.followed = VictimFirefoxRouted();
    return c;
}

// A Preferences of another shape than the browser's where the signed-in test looks for an account.
ShareCase ForeignPreferences(TestTree& tree, const std::string& folder) {
    // "google" is an array here, where a lookup by key expects an object. The bookmarks must be
    // converted all the same, and nothing is named: exit code 1 comes from the refused bookmarks
    // alone.
    ShareCase c;
    const std::string profile = folder + "/Default";
    c.converted.files[WriteChromiumProfile(tree, profile, R"({"profile":{},"google":[1]})")] =
        browser_files::chromium_bookmarks_routed;
    c.given = profile;
    c.convertExit = 1;
    c.convertOut = FixtureConverted(fixture_bookmarks::Chromium());
    return c;
}

// A Local State the browser's parser would not take: the profiles on disk are still found.
ShareCase UnreadableLocalState(TestTree& tree, const std::string& folder,
                               const std::string& localState, const std::string& reason) {
    // `localState` is the broken text and `reason` what the run says of it. Default is still
    // converted, while Local State is named in both runs and counted as one file in the convert's
    // output.
    ShareCase c;
    const std::string userData = folder + "/User Data";
    c.converted.files[WriteUserData(tree, userData, localState)] =
        browser_files::chromium_bookmarks_routed;
    c.given = userData;
    c.statusExit = 1;
    c.statusNamed = {{userData + "/Local State", reason}};
    c.convertExit = 1;
    c.convertOut = FixtureConverted(fixture_bookmarks::Chromium(), 0, 1);
    c.convertNamed = c.statusNamed;
    // A run that walks the whole share is not expected to name this Local State; only the run
    // given the User Data folder is.
    c.namedByAWalk = false;
    return c;
}

// Where the walk finds Firefox's profiles too, so that a run over the share names it as well.
ShareCase BadPlaces(TestTree& tree, const std::string& profile, const std::string& bytes,
                    const std::string& reason) {
    // Writes `bytes` as they are, without SQLite, so that the file can be something SQLite would
    // never make.
    ShareCase c;
    WriteFile(tree, profile + "/places.sqlite", bytes);
    c.given = profile;
    c.statusExit = 1;
    c.statusNamed = {{profile + "/places.sqlite", reason}};
    c.convertExit = 1;
    c.convertOut = kOneFailed;
    c.convertNamed = c.statusNamed;
    return c;
}

// A walked case: a shortcut beside the bad profile is still converted.
ShareCase WalkedBadPlaces(TestTree& tree, const std::string& folder, const std::string& profile,
                          const std::string& bytes, const std::string& reason) {
    // BadPlaces gives the profile itself, so `given` and the output are replaced below. The named
    // path is a full one and stays right for a run that starts higher up.
    ShareCase c = BadPlaces(tree, folder + "/" + profile, bytes, reason);
    c.given = folder;
    WriteShortcuts(tree, folder, {Routed("Favorites/a.url", "http://a.example", "/")}, c.converted);
    c.convertOut = "1 個のURLを書き換えました。\n1 個のファイルを書き換えられませんでした。\n";
    return c;
}

// `marker` is a file that makes the folder look like a browser's. The shortcuts in it and in a
// subfolder must still be found, two in all.
ShareCase BrowserFolderWithShortcuts(TestTree& tree, const std::string& folder,
                                     const std::string& marker, const std::string& bytes) {
    ShareCase c;
    WriteFile(tree, folder + "/" + marker, bytes);
    WriteShortcuts(
        tree, folder,
        {Routed("a.url", "http://a.example", "/"), Routed("sub/b.url", "http://b.example", "/")},
        c.converted);
    c.given = folder;
    // Only this marker holds addresses of its own: they are added to the two shortcuts in the
    // count, and the refused bookmarks turn the exit code to 1.
    if (marker == "Bookmarks") {
        c.converted.files[folder + "/Bookmarks"] = browser_files::chromium_bookmarks_routed;
        c.convertExit = 1;
        c.convertOut = FixtureConverted(fixture_bookmarks::Chromium(), 2);
    } else {
        c.convertOut = "2 個のURLを書き換えました。\n";
    }
    return c;
}

// Firefox left changes in the write-ahead log: a writer that ended without closing.
ShareCase LoggedFirefoxProfile(TestTree& tree, const std::string& folder) {
    // Run dry, so the log and the database must be left as they are while the bookmarks are still
    // counted.
    ShareCase c;
    const std::string profile = folder + "/profile";
    WriteFirefoxProfile(tree, profile);
    c.given = profile;
    c.dryRun = true;
#ifdef _WIN32
    c.unavailable = "a writer that ends without closing is made with fork";
#else
    // No connection of the parent is open at this point, which matters because SQLite connections
    // must not be carried across a fork.
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(tree.Path(profile + "/places.sqlite").c_str(), &db);
        // Without automatic checkpoints the update stays in the log and does not reach
        // places.sqlite. The child leaves by _exit with the connection open: closing the last one
        // would copy the log into the database and delete it.
        sqlite3_exec(
            db,
            "PRAGMA wal_autocheckpoint = 0; UPDATE moz_bookmarks SET title = '日本 (ログ)' "
            "WHERE title = '日本'",
            nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // Checked only after waitpid, when the child has surely ended. With no log there is nothing to
    // test.
    if (!tree.Exists(profile + "/places.sqlite-wal")) c.unavailable = "SQLite left no log";
#endif
    // SQLite keeps its index of the log in this file and may write to it even when it only reads
    // the database, so its bytes are not compared.
    c.converted.unjudged = {profile + "/places.sqlite-shm"};
    c.convertExit = 1;
    // The counts are the usual ones, but a dry run speaks of what would be changed and not of what
    // was, so FixtureConverted does not fit.
    const fixture_bookmarks::FixtureSet& fixture = fixture_bookmarks::Firefox();
    c.convertOut = std::to_string(fixture.Routed()) + " 個のURLを書き換えます。\n" +
                   std::to_string(fixture.Refused()) + " 個のブックマークを書き換えられません。\n";
    return c;
}

// The plain case: two addresses changed, one of them with a port and a query, and two .url files
// without one left alone. The length of bin.url is given because its bytes include zeros, at which
// a plain C string would end.
ShareCase OrdinaryFavorites(TestTree& tree, const std::string& folder) {
    ShareCase c;
    c.given = folder + "/Favorites";
    WriteShortcuts(tree, c.given,
                   {Routed("a.url", "http://example.com", "/a"),
                    Routed("sub/b.url", "https://host:8080", "/b?q=1"),
                    Untouched("sub/plain.url", "[InternetShortcut]\r\nIconIndex=1\r\n"),
                    Untouched("sub/bin.url", std::string("L\0\0\0\x01\x14\x02\0", 8))},
                   c.converted);
    c.convertOut = "2 個のURLを書き換えました。\n";
    return c;
}

// Exit code 1 is right although no file fails: the fixture holds bookmarks that are refused.
ShareCase ChromiumUserData(TestTree& tree, const std::string& folder) {
    ShareCase c;
    c.given = folder + "/User Data";
    c.converted.files[WriteUserData(tree, c.given)] = browser_files::chromium_bookmarks_routed;
    c.convertExit = 1;
    c.convertOut = FixtureConverted(fixture_bookmarks::Chromium());
    return c;
}

// As above for Firefox, with the profile entered by its folder and not by expected bytes.
ShareCase FirefoxProfile(TestTree& tree, const std::string& folder) {
    ShareCase c;
    c.given = folder + "/profile";
    WriteFirefoxProfile(tree, c.given);
    c.converted.firefoxProfiles = {c.given};
    c.convertExit = 1;
    c.convertOut = FixtureConverted(fixture_bookmarks::Firefox());
    return c;
}

}  // namespace

// Returns the cases in the order of the list below. The tree must outlive their use, since they
// hold paths relative to it, and must not hold the share yet.
std::vector<ShareCase> MakeProfileShare(TestTree& tree) {
    tree.MakeFolder(kShare);
    tree.MakeFolder(kReports);
#ifndef _WIN32
    ::chmod(tree.Path(kReports).c_str(), 0777);
#endif
    // Has to come before DamagedPlaces, which reads the victim's database, and before the makers,
    // which link to these folders.
    MakeVictim(tree);
    const std::string emptyPlaces;
    const std::string damagedPlaces = DamagedPlaces(tree);
    // Well-formed brackets, 100000 deep, so that only the depth can be the reason to refuse it.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');

    using Make = std::function<ShareCase(const std::string& folder)>;
    // The first part is both the case's name and its folder below the share, so it must be unique
    // and fit for a file name. The lambdas hold references to the tree and to the texts above, and
    // are called before this function returns.
    const std::vector<std::pair<std::string, Make>> makers = {
        {"shortcut-rules", [&](const std::string& f) { return ShortcutRules(tree, f); }},
        {"long-path", [&](const std::string& f) { return LongPath(tree, f); }},
        {"unopenable-folder", [&](const std::string& f) { return UnopenableFolder(tree, f); }},
        {"linked-favorites",
         [&](const std::string& f) {
             return GivenLink(tree, f + "/Favorites", "Favorites", VictimFavoritesRouted());
         }},
        {"linked-user-data",
         [&](const std::string& f) {
             return GivenLink(tree, f + "/User Data", "User Data", VictimBookmarksRouted());
         }},
        {"linked-firefox-profile",
         [&](const std::string& f) {
             // Nothing followed, as for a link that profiles.ini lists.
             return GivenLink(tree, f + "/profile", "firefox-profile", VictimFirefoxRouted());
         }},
        {"listed-chromium-link",
         [&](const std::string& f) { return ListedChromiumProfileLink(tree, f); }},
        {"listed-firefox-link",
         [&](const std::string& f) { return ListedFirefoxProfileLink(tree, f); }},
        {"foreign-preferences", [&](const std::string& f) { return ForeignPreferences(tree, f); }},
        {"nested-local-state",
         [&](const std::string& f) {
             return UnreadableLocalState(tree, f, nested,
                                         "nested too deep to be read: left as it is");
         }},
        {"truncated-local-state",
         [&](const std::string& f) {
             return UnreadableLocalState(tree, f,
                                         R"({"profile": {"info_cache": {"Default": {}, "Pro)",
                                         "could not be understood: left as it is");
         }},
        {"empty-places-given",
         [&](const std::string& f) {
             return BadPlaces(tree, f + "/firefox/p1.default", emptyPlaces, kNotPlaces);
         }},
        {"damaged-places-given",
         [&](const std::string& f) {
             return BadPlaces(tree, f + "/firefox/p1.default", damagedPlaces, kUnreadable);
         }},
        {"empty-places-walked",
         [&](const std::string& f) {
             return WalkedBadPlaces(tree, f, "firefox/e1.default", emptyPlaces, kNotPlaces);
         }},
        {"damaged-places-walked",
         [&](const std::string& f) {
             return WalkedBadPlaces(tree, f, "Firefox/Profiles/d1.default", damagedPlaces,
                                    kUnreadable);
         }},
        {"folder-with-profiles-ini",
         [&](const std::string& f) {
             return BrowserFolderWithShortcuts(tree, f, "profiles.ini", "[General]\nVersion=2\n");
         }},
        {"folder-with-preferences",
         [&](const std::string& f) {
             return BrowserFolderWithShortcuts(tree, f, "Preferences", kPerson);
         }},
        {"folder-with-bookmarks",
         [&](const std::string& f) {
             return BrowserFolderWithShortcuts(tree, f, "Bookmarks",
                                               browser_files::chromium_bookmarks);
         }},
        {"logged-firefox-profile",
         [&](const std::string& f) { return LoggedFirefoxProfile(tree, f); }},
        {"favorites", [&](const std::string& f) { return OrdinaryFavorites(tree, f); }},
        {"chromium-user-data", [&](const std::string& f) { return ChromiumUserData(tree, f); }},
        {"firefox-profile", [&](const std::string& f) { return FirefoxProfile(tree, f); }},
    };
    std::vector<ShareCase> cases;
    for (const auto& [name, make] : makers) {
        const std::string folder = std::string(kShare) + "/" + name;
        tree.MakeFolder(folder);
        // The maker returns a whole new ShareCase, so the name can be set only afterwards.
        ShareCase c = make(folder);
        c.name = name;
        // A maker that needs its report in a certain place has set it already, as ShortcutRules
        // does with run.url inside the walked folder; the others get a file of their own, such as
        // favorites.jsonl, among the reports.
        if (c.report.empty()) c.report = std::string(kReports) + "/" + name + ".jsonl";
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace profile_share
