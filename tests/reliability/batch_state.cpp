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
        const std::size_t cut = path.size() >= 4 ? path.size() - 4 : 0;
        const auto base = generated.find(path.substr(0, cut));
        if (path.compare(cut, 4, ".tmp") != 0 || base == generated.end()) {
            state.problems.push_back(path + " should not be there");
            continue;
        }
        const std::string bytes = tree.Read(path);
        const std::string complete = shortcuts.FormsOf(*base->second).In(end);
        if (bytes.empty())
            ++state.emptyCopies;
        else if (bytes != complete)
            state.problems.push_back(path + " is not a complete copy (" +
                                     std::to_string(bytes.size()) + " bytes of " +
                                     std::to_string(complete.size()) + ")");
        else
            ++state.leftoverCopies;
    }
    for (const auto& [path, entry] : generated)
        if (!seen.count(path)) state.problems.push_back(path + " is missing");
    return state;
}
