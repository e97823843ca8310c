#include "string_resource.h"

#include "app_module.h"
#include "vostrane/os/code_page.h"

std::string LoadStringResource(UINT id) {
    // With no buffer, LoadStringW hands out a pointer into the resource itself.
    const wchar_t* text = nullptr;
    const int length =
        ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0) return {};
    return vostrane::Narrow(std::wstring_view(text, static_cast<std::size_t>(length)), CP_ACP);
}
