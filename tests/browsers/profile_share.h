#pragma once
// A profile share as an administrator's run meets it: below share/, one user's folder for each
// case of what users leave there, and beside it victim/, the folders that the users' links lead
// to, which no run may change unless it is asked to follow links. What each case's run must say
// and change is taken from how the case was made.
#include <map>
#include <string>
#include <vector>

#include "test_tree.h"

namespace profile_share {

// A path (relative to the tree's root) that a run names on standard error and in its report, and
// why.
struct Named {
    std::string path;
    std::string reason;
};

// What a convert does to a case's files.
struct Changes {
    std::map<std::string, std::string> files;  // relative path: its bytes after the convert
    std::vector<std::string> firefoxProfiles;  // relative paths of profiles routed like Firefox's
    // Files that any reader may rewrite, as SQLite's shared-memory index beside a log.
    std::vector<std::string> unjudged{};
};

struct ShareCase {
    std::string name;   // share/<name>
    std::string given;  // what the run is given, relative
    // Why the case cannot be made on this platform or by this account; empty where it can.
    std::string unavailable;
    std::string link;       // the link to the victim's folders that the user made, relative
    bool asNobody = false;  // run as a user who may not open all the folders
    bool dryRun = false;    // convert only with --dry-run
    std::string report;     // where the run writes its report, relative

    int statusExit = 0;
    std::vector<Named> statusNamed;
    int convertExit = 0;
    std::string convertOut;  // standard output of the convert
    std::vector<Named> convertNamed;
    // Whether a walk over the share meets what the case names: it finds Firefox's profiles
    // where Firefox keeps them, but no Chromium User Data folder.
    bool namedByAWalk = true;
    Changes converted;
    // Under --follow-links, in the victim's folders; empty where nothing is followed.
    Changes followed;
};

constexpr char kShare[] = "share";
constexpr char kVictim[] = "victim";
// Written where every account can write the report, so that a run as nobody can too.
constexpr char kReports[] = "reports";

// Lays the share and the victim's folders out below the tree's root, and returns the cases.
std::vector<ShareCase> MakeProfileShare(TestTree& tree);

}  // namespace profile_share
