#include "message_box.h"

#include "app_module.h"

int AfxMessageBox(const std::string& text, UINT type) {
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK) type |= MB_ICONEXCLAMATION;
    const CWnd* mainWnd = AfxGetMainWnd();
    const HWND owner = mainWnd != nullptr ? mainWnd->m_hWnd : nullptr;
    return ::MessageBoxA(owner, text.c_str(), AppModule::Current()->m_strAppName.c_str(), type);
}
