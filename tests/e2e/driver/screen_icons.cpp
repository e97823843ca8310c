#include "screen_icons.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "wait_until.h"

namespace e2e {

namespace {

// A 32-bit top-down bitmap selected into a memory device context.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height) {
        m_dc = ::CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_bitmap = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS,
                                      reinterpret_cast<void**>(&m_bits), nullptr, 0);
        if (!m_dc || !m_bitmap) throw DriverError("cannot make a bitmap to compare icons");
        m_previous = ::SelectObject(m_dc, m_bitmap);
    }
    ~Canvas() {
        ::SelectObject(m_dc, m_previous);
        ::DeleteObject(m_bitmap);
        ::DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }

    // Colours only: the alpha byte that a blit leaves behind means nothing here.
    std::vector<std::uint32_t> Pixels() const {
        ::GdiFlush();
        std::vector<std::uint32_t> pixels(m_bits, m_bits + m_width * m_height);
        for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
        return pixels;
    }

    void Fill(std::uint32_t colour) {
        ::GdiFlush();
        std::fill(m_bits, m_bits + m_width * m_height, colour);
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    std::uint32_t* m_bits = nullptr;
};

std::vector<std::uint32_t> CaptureScreen(const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    Canvas canvas(width, height);
    HDC screen = ::GetDC(nullptr);
    ::BitBlt(canvas.Dc(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
    return canvas.Pixels();
}

// The icon as an icon static draws it: stretched over the control, over its background.
std::vector<std::uint32_t> Render(HICON icon, int width, int height, std::uint32_t background) {
    Canvas canvas(width, height);
    canvas.Fill(background);
    ::DrawIconEx(canvas.Dc(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    return canvas.Pixels();
}

}  // namespace

StandardIcon IdentifyShownIcon(HWND iconStatic, DWORD timeoutMs) {
    struct Candidate {
        StandardIcon kind;
        LPCSTR resource;
    };
    static const Candidate kCandidates[] = {
        {StandardIcon::Hand, IDI_HAND},
        {StandardIcon::Question, IDI_QUESTION},
        {StandardIcon::Exclamation, IDI_EXCLAMATION},
        {StandardIcon::Asterisk, IDI_ASTERISK},
    };
    RECT rect{};
    if (!::GetWindowRect(iconStatic, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return StandardIcon::Unknown;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    StandardIcon shownKind = StandardIcon::Unknown;
    WaitUntil(timeoutMs, [&] {
        const std::vector<std::uint32_t> shown = CaptureScreen(rect);
        // Standard icons leave their corners transparent: the corner is the background.
        for (const Candidate& candidate : kCandidates) {
            HICON icon = ::LoadIconA(nullptr, candidate.resource);
            if (icon && Render(icon, width, height, shown.front()) == shown) {
                shownKind = candidate.kind;
                break;
            }
        }
        return shownKind != StandardIcon::Unknown;
    });
    return shownKind;
}

}  // namespace e2e
