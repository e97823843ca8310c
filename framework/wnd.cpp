#include "wnd.h"

CWnd::MessageScope* CWnd::s_currentMessage = nullptr;

CWnd::MessageScope::MessageScope(CWnd& window) : m_window(window), m_outer(s_currentMessage) {
    s_currentMessage = this;
}

CWnd::MessageScope::~MessageScope() { s_currentMessage = m_outer; }

CWnd* CWnd::GetMessageWindow() {
    return s_currentMessage != nullptr ? &s_currentMessage->m_window : nullptr;
}

void CWnd::Default() {
    if (s_currentMessage != nullptr && &s_currentMessage->m_window == this)
        s_currentMessage->m_passToDefault = true;
}
