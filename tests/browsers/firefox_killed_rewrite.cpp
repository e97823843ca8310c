// Rewrites a Firefox profile's bookmarks and is killed in the middle of the transaction, for the
// end-to-end test to show Firefox what that leaves.
// Usage: firefox_killed_rewrite PROFILE convert|revert ROW   (ROW 0: as it commits)
#include <cstdlib>
#include <string>

#include "firefox_store.h"
#include "sqlite_kill.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string profile = argv[1];
    sqlite_kill::KillInNextTransaction(std::atoi(argv[3]));
    vostrane::browsers::StoreObserver silent;
    vostrane::browsers::firefox::FirefoxStore(profile + "/places.sqlite", profile)
        .Rewrite(std::string(argv[2]) == "revert" ? vostrane::Direction::Revert
                                                  : vostrane::Direction::Convert,
                 {}, silent);
    // Still alive: the transaction never came to the row.
    return 1;
}
