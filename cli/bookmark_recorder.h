#pragma once
// Collects what the stores of one argument give, as Recorder does for shortcut files: each
// bookmark counts as a shortcut file does, and a store whose bookmarks cannot be read counts as
// one file that failed.
#include <string>

#include "bookmark_store.h"
#include "options.h"
#include "recorder.h"

namespace vostrane::cli {

class Progress;

class BookmarkRecorder : public vostrane::browsers::StoreObserver {
public:
    BookmarkRecorder(const Options& options, const std::string& target, TargetOutput& output,
                     Progress& progress);

    // Before a store is rewritten or probed, and with its summary afterwards.
    void StoreEntered(const vostrane::browsers::BookmarkStore& store);
    void StoreDone(const vostrane::browsers::StoreSummary& summary);

    void BookmarkRewritten(const vostrane::browsers::StoredBookmark& stored,
                           const vostrane::browsers::BookmarkResult& result) override;
    void BookmarkProbed(const vostrane::browsers::StoredBookmark& stored, bool routed) override;

private:
    const Options& m_options;
    const bool m_listsBookmarks;  // status lines or dry-run changes on the console
    const bool m_reports;
    const std::string m_target;  // as the report names it
    TargetOutput& m_output;
    Progress& m_progress;
    // The store being worked on, as shown and reported.
    std::string m_path;
    std::string m_profile;
    int m_refusedByStore = 0;  // its bookmarks that failed for the store's reason
};

}  // namespace vostrane::cli
