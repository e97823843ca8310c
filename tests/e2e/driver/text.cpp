// Text conversions between the driver (UTF-8), Windows (UTF-16) and the program (code page 932).
#include <string>

#include "e2e_driver.h"

namespace e2e {

namespace {

std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size,
                          nullptr, nullptr);
    return text;
}

std::wstring ToWide(const std::string& bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                          size);
    return wide;
}

}  // namespace

std::wstring Wide(const std::string& utf8) { return ToWide(utf8, CP_UTF8); }

std::string Utf8(const std::wstring& wide) { return FromWide(wide, CP_UTF8); }

std::string Cp932(const std::string& utf8) { return FromWide(Wide(utf8), 932); }

std::string Cp932ToUtf8(const std::string& bytes) { return Utf8(ToWide(bytes, 932)); }

const char* ToString(StandardIcon icon) {
    switch (icon) {
    case StandardIcon::None: return "no icon";
    case StandardIcon::Hand: return "hand";
    case StandardIcon::Question: return "question";
    case StandardIcon::Exclamation: return "exclamation";
    case StandardIcon::Asterisk: return "asterisk";
    case StandardIcon::Unknown: break;
    }
    return "an icon that is no standard one";
}

}  // namespace e2e
