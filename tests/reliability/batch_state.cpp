#include "batch_state.h"

#include <map>
#include <set>

using fixtures::FileForms;
using fixtures::Form;
using fixtures::TreeEntry;

Form StartForm(vostrane::Direction direction) {
    return direction == vostrane::Direction::Convert ? Form::Original : Form::Converted;
}

Form EndForm(vostrane::Direction direction) {
    return direction == vostrane::Direction::Convert ? Form::Converted : Form::Reverted;
}

namespace {

// The file that the temporary copy at `path` was made of, through any number of copies of
// copies ("a.url.tmp", "a.url.1.tmp", "a.url.tmp.tmp"); `path` itself when it is none.
std::string CopiedFile(std::string path) {
    const std::string suffix = ".tmp";
    while (path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        path.resize(path.size() - suffix.size());
        const std::size_t dot = path.rfind('.');
        if (dot != std::string::npos && dot + 1 < path.size() &&
            path.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            path.resize(dot);
    }
    return path;
}

}  // namespace

BatchState CheckBatchState(const TestTree& tree, const std::string& folder,
                           const fixtures::GeneratedTree& shortcuts,
                           vostrane::Direction direction) {
    const std::string prefix = folder + "/";
    std::map<std::string, const TreeEntry*> generated;
    for (const TreeEntry& entry : shortcuts.Entries())
        generated[prefix + entry.relativePath] = &entry;
    const Form start = StartForm(direction), end = EndForm(direction);

    BatchState state;
    std::set<std::string> seen;
    for (const std::string& path : tree.Files()) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        seen.insert(path);
        if (const auto found = generated.find(path); found != generated.end()) {
            const FileForms forms = shortcuts.FormsOf(*found->second);
            const std::string bytes = tree.Read(path);
            if (bytes == forms.In(end)) continue;
            if (bytes == forms.In(start)) {
                ++state.pending;
                state.pendingCounted += forms.routed;
            } else {
                state.problems.push_back(path + " holds neither of its two forms");
            }
            continue;
        }
        // A copy left by a killed batch stays, as a user's file of that name would: the next
        // batch passes it over, or under the window's test rewrites it as a shortcut of its own,
        // through a copy of its own.
        const auto base = generated.find(CopiedFile(path));
        if (base == generated.end()) {
            state.problems.push_back(path + " should not be there");
            continue;
        }
        const std::string bytes = tree.Read(path);
        const FileForms forms = shortcuts.FormsOf(*base->second);
        if (bytes.empty())
            ++state.emptyCopies;
        else if (bytes != forms.In(end) && bytes != forms.In(start) &&
                 bytes != forms.In(Form::Original))
            state.problems.push_back(path + " is not a complete copy (" +
                                     std::to_string(bytes.size()) + " bytes of " +
                                     std::to_string(forms.In(end).size()) + ")");
        else
            ++state.leftoverCopies;
        // The window's test takes it for a shortcut, whose rewrite counts where a line changes.
        if (!bytes.empty() &&
            (direction == vostrane::Direction::Convert) != (bytes == forms.In(Form::Converted)))
            state.pendingCounted += forms.routed;
    }
    for (const auto& [path, entry] : generated)
        if (!seen.count(path)) state.problems.push_back(path + " is missing");
    return state;
}
