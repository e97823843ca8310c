#pragma once
// The exit statuses that scripts and deployment tools act on.

namespace vostrane::cli {

enum ExitStatus : int {
    kAllDone = 0,
    // Some files could not be rewritten (or for status, read): the summary counts them. Also
    // when the report could not be written to its end.
    kSomeFilesFailed = 1,
    // The command line cannot be carried out, or there is no Favorites folder: nothing was done.
    kUsageError = 2,
};

}  // namespace vostrane::cli
