#include "paint_dc.h"

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd), m_paint{} {
    m_hDC = ::BeginPaint(m_hWnd, &m_paint);
}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_paint); }
