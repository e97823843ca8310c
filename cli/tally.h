#pragma once
// How many shortcut files ended each way, over one FOLDER or FILE argument or over all.
#include <array>
#include <cstddef>

#include "vostrane/rewriter.h"

namespace vostrane::cli {

struct Tally {
    std::array<int, 4> outcomes{};  // by vostrane::RewriteOutcome
    std::array<int, 4> states{};    // by vostrane::ShortcutState
    // Of the failed ones, those that are a browser's bookmarks rather than files.
    int failedBookmarks = 0;

    int& operator[](vostrane::RewriteOutcome outcome) { return outcomes[std::size_t(outcome)]; }
    int operator[](vostrane::RewriteOutcome outcome) const {
        return outcomes[std::size_t(outcome)];
    }
    int& operator[](vostrane::ShortcutState state) { return states[std::size_t(state)]; }
    int operator[](vostrane::ShortcutState state) const { return states[std::size_t(state)]; }

    // Files that could not be rewritten, or in a status run, not read: they make the exit
    // status 1.
    int Failures() const {
        return (*this)[vostrane::RewriteOutcome::Failed] +
               (*this)[vostrane::ShortcutState::Unreadable];
    }

    Tally& operator+=(const Tally& other) {
        for (std::size_t i = 0; i < outcomes.size(); ++i) outcomes[i] += other.outcomes[i];
        for (std::size_t i = 0; i < states.size(); ++i) states[i] += other.states[i];
        failedBookmarks += other.failedBookmarks;
        return *this;
    }
};

constexpr std::array<vostrane::ShortcutState, 4> kAllStates = {
    vostrane::ShortcutState::Converted, vostrane::ShortcutState::NotConverted,
    vostrane::ShortcutState::NotText, vostrane::ShortcutState::Unreadable};

}  // namespace vostrane::cli
