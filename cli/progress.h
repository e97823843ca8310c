#pragma once
// The progress line on standard error: files done so far and the folder being walked, shown
// only to a person at a terminal and only once a walk has taken longer than a second, so that
// short runs and scripts see nothing of it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace vostrane::cli {

class Progress {
public:
    // How often the line is redrawn at most; Show should be called at least that often.
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    explicit Progress(bool wanted);

    // From any worker.
    void FileDone();
    void FolderEntered(const std::string& folder);

    // From the thread that writes the output, as often as it likes: draws the line when due.
    void Show();
    // Before anything else is written to the terminal.
    void Clear();

private:
    const bool m_shown;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawn;
    std::atomic<std::uint64_t> m_filesDone{0};
    std::mutex m_folderMutex;
    std::string m_folder;  // in the file system's bytes
    int m_drawnColumns = 0;
};

}  // namespace vostrane::cli
