#pragma once
// A store kept in a profile folder, whatever its kind: the one way such a store is reached (its
// profile folder opened, checked to be the folder found, locked for a rewrite) and the one course
// of its rewrite and probe. A kind supplies only how it reads its bookmarks, how it tells that its
// browser is running, and how it writes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookmark_store.h"
#include "vostrane/os/folder.h"

namespace vostrane::browsers {

class ProfileStore : public BookmarkStore {
public:
    const std::string& Path() const final { return m_file; }
    const std::string& Profile() const final { return m_profile; }
    std::optional<fs::FolderId> ProfileFolder() const final { return m_found; }

    // Reads the store, edits every bookmark's address by the address rule and, unless anything
    // stands in the way, writes the changes, all while the profile folder's lock is held.
    // Before the write the browser is asked again, and the folder at the profile's path must
    // still be the one held: a browser started since would write over the change, and a folder
    // swapped since would have it written elsewhere.
    StoreSummary Rewrite(Direction direction, const RewriteOptions& options,
                         StoreObserver& observer) final;
    StoreSummary Probe(StoreObserver& observer) final;

protected:
    // `file` is the store in the profile folder `profile`. One found as `found` is worked on only
    // while the folder at that path is still that folder: a link put in its place, or in the
    // place of a folder above it, would lead elsewhere.
    ProfileStore(std::string file, std::string profile, std::optional<fs::FolderId> found);

    // What a kind read of its store, kept open until the store is written.
    struct Reading {
        virtual ~Reading() = default;
        // Whether the bookmarks were read, what else the store says of itself, and any refusal
        // of the kind's own.
        StoreSummary summary;
        // The bookmarks, in the store's order: how many, each one's address, and each one as an
        // observer that asks is told of it.
        virtual std::size_t Count() const = 0;
        virtual std::string_view Address(std::size_t bookmark) const = 0;
        virtual Bookmark Describe(std::size_t bookmark) const = 0;
    };
    // A bookmark of the Reading, by its place there, and the address it is to have.
    struct Change {
        std::size_t bookmark = 0;
        std::string_view address;
    };
    enum class Purpose { Probe, DryRun, Write };

    // Reads the store through the held `profile` folder; for Write, the browser was not running.
    virtual std::unique_ptr<Reading> Read(const fs::Folder& profile, Purpose purpose) const = 0;
    virtual bool BrowserRunning() const = 0;
    // What stands in the way of writing `changes` (a read-only store, a change sync would not
    // carry), asked before anything is written, in a dry run too.
    virtual Reason CannotWrite(Reading& reading, const fs::Folder& profile,
                               const std::vector<Change>& changes) const = 0;
    virtual Reason Write(Reading& reading, const fs::Folder& profile,
                         const std::vector<Change>& changes) const = 0;

    // Whether the folder at `path` is still the `held` one: nothing put in its place since.
    static bool IsStillAt(const fs::Folder& held, const std::string& path);

private:
    class BookmarkOfReading;

    // The profile folder, open and checked to be the one found; the refusal when it is not.
    Reason OpenProfile(fs::Folder& profile) const;
    // The refusals that come of the browser and the options rather than of the store itself.
    static Reason Decide(const StoreSummary& summary, bool running, const RewriteOptions* options);

    std::string m_file;
    std::string m_profile;
    std::optional<fs::FolderId> m_found;
};

}  // namespace vostrane::browsers
