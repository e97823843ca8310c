#pragma once
// How many shortcut files and bookmarks ended each way, over one FOLDER or FILE argument or over
// all.
#include <array>
#include <cstddef>

#include "vostrane/rewriter.h"

namespace vostrane::cli {

// Of one kind of thing worked on: how many ended each way.
struct Counts {
    std::array<int, 4> outcomes{};  // by vostrane::RewriteOutcome
    std::array<int, 4> states{};    // by vostrane::ShortcutState

    int& operator[](vostrane::RewriteOutcome outcome) { return outcomes[std::size_t(outcome)]; }
    int operator[](vostrane::RewriteOutcome outcome) const {
        return outcomes[std::size_t(outcome)];
    }
    int& operator[](vostrane::ShortcutState state) { return states[std::size_t(state)]; }
    int operator[](vostrane::ShortcutState state) const { return states[std::size_t(state)]; }

    Counts& operator+=(const Counts& other) {
        for (std::size_t i = 0; i < outcomes.size(); ++i) outcomes[i] += other.outcomes[i];
        for (std::size_t i = 0; i < states.size(); ++i) states[i] += other.states[i];
        return *this;
    }
};

struct Tally {
    // Shortcut files, the folders a walk refused, and the stores whose bookmarks could not be
    // read at all: each is one file.
    Counts files;
    Counts bookmarks;  // each bookmark of a store that was read

    // Files and bookmarks together, as the totals tell them.
    int operator[](vostrane::RewriteOutcome outcome) const {
        return files[outcome] + bookmarks[outcome];
    }
    int operator[](vostrane::ShortcutState state) const { return files[state] + bookmarks[state]; }

    // What could not be rewritten, or in a status run, not read: it makes the exit status 1.
    int Failures() const {
        return (*this)[vostrane::RewriteOutcome::Failed] +
               (*this)[vostrane::ShortcutState::Unreadable];
    }

    Tally& operator+=(const Tally& other) {
        files += other.files;
        bookmarks += other.bookmarks;
        return *this;
    }
};

constexpr std::array<vostrane::ShortcutState, 4> kAllStates = {
    vostrane::ShortcutState::Converted, vostrane::ShortcutState::NotConverted,
    vostrane::ShortcutState::NotText, vostrane::ShortcutState::Unreadable};

}  // namespace vostrane::cli
