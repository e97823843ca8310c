#include "progress.h"

#include "messages.h"
#include "platform.h"

namespace vostrane::cli {

namespace {

constexpr std::chrono::seconds kQuietStart{1};

// Columns that `text` (UTF-8) takes at most: one for ASCII, two for anything wider, which is
// what a Japanese character takes. Counting by characters keeps a cut line whole.
std::string FitToColumns(const std::string& text, int columns, int& used) {
    used = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[end]);
        const int width = lead < 0x80 ? 1 : 2;
        std::size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (used + width > columns) break;
        used += width;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

Progress::Progress(bool wanted)
    : m_shown(wanted && platform::StandardErrorIsTerminal()),
      m_start(std::chrono::steady_clock::now()) {}

void Progress::FileDone() {
    if (m_shown) m_filesDone.fetch_add(1, std::memory_order_relaxed);
}

void Progress::FolderEntered(const std::string& folder) {
    if (!m_shown) return;
    const std::lock_guard<std::mutex> lock(m_folderMutex);
    m_folder = folder;
}

void Progress::Show() {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (!m_shown || now - m_start < kQuietStart || now - m_drawn < kRedrawInterval) return;
    m_drawn = now;
    std::string folder;
    {
        const std::lock_guard<std::mutex> lock(m_folderMutex);
        folder = m_folder;
    }
    const std::string line =
        messages::Progress(m_filesDone.load(std::memory_order_relaxed), folder);
    // One column short of the width: a line that fills it would wrap on some terminals, and
    // the carriage return would then go back to the wrong line.
    int columns = 0;
    const std::string fitted = FitToColumns(line, platform::TerminalColumns() - 1, columns);
    // Blanks over what is left of a longer line drawn before.
    const int blanks = m_drawnColumns > columns ? m_drawnColumns - columns : 0;
    platform::WriteText(stderr, "\r" + fitted + std::string(blanks, ' '));
    m_drawnColumns = columns;
}

void Progress::Clear() {
    if (m_drawnColumns == 0) return;
    platform::WriteText(stderr, "\r" + std::string(m_drawnColumns, ' ') + "\r");
    m_drawnColumns = 0;
}

}  // namespace vostrane::cli
