#include "dialog.h"

#include <iterator>

#include "win_app.h"

const MessageMapEntry CDialog::messageEntries[] = {
    OnCommand<&CDialog::OnOK>(IDOK),
    OnCommand<&CDialog::OnCancel>(IDCANCEL),
    OnMessage<&CDialog::OnHelpInfo>(WM_HELP),
};
const MessageMap CDialog::messageMap = {nullptr, messageEntries, std::size(messageEntries)};

namespace {

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG: return true;
    default: return false;
    }
}

bool IsKeyDown(int virtualKey) { return ::GetKeyState(virtualKey) < 0; }

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* pParentWnd)
    : m_nIDTemplate(templateId), m_pParentWnd(pParentWnd) {
    m_nIDHelp = templateId;
}

INT_PTR CDialog::DoModal() {
    const INT_PTR result =
        ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate),
                          GetOwnerForModal(), &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // The window is gone by now; message boxes must no longer take it for their owner.
    m_hWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    return result;
}

// The templates' controls are bound to no members, so there is no data to move into them.
BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { ::EndDialog(m_hWnd, IDOK); }

void CDialog::OnCancel() { ::EndDialog(m_hWnd, IDCANCEL); }

void CDialog::OnPaint() { Default(); }

void CDialog::OnHelpInfo() {
    // Only a plain F1 asks for help; the modified keys belong to whatever binds them.
    if (IsKeyDown(VK_SHIFT) || IsKeyDown(VK_CONTROL) || IsKeyDown(VK_MENU)) return;
    ::SendMessageA(m_hWnd, WM_COMMAND, ID_HELP, 0);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        return dialog->HandleInitDialog(hwnd);
    }
    // Messages that come before WM_INITDIALOG (WM_SETFONT among them) find no object yet.
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    if (dialog == nullptr) return FALSE;
    return dialog->HandleMessage(message, wParam, lParam);
}

BOOL CDialog::HandleInitDialog(HWND hwnd) {
    m_hWnd = hwnd;
    MessageScope scope(*this);
    const BOOL wantsFirstControlFocused = OnInitDialog();
    // The program's templates stand at 0,0 and ask for no placement of their own, which would
    // put the window in the corner of the screen or of its owner.
    CenterWindow();
    if (!wantsFirstControlFocused) return FALSE;

    // Focus the first control the way the Tab key does, so that a push button taking it also
    // becomes the default button and Enter clicks it. Wine's dialog manager only sets the
    // focus, and leaves the default on the last button of the template that carries the
    // default style.
    const HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    if (first == nullptr) return TRUE;
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    return FALSE;
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    MessageScope scope(*this);
    LRESULT result = 0;
    bool handled = DispatchMessageToMap(message, wParam, lParam, result);
    // A command that the dialog leaves alone goes on to the application (the Help command).
    if (!handled && message == WM_COMMAND)
        handled = AfxGetApp()->DispatchMessageToMap(message, wParam, lParam, result);

    if (!handled || scope.IsPassedToDefault()) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

HWND CDialog::GetOwnerForModal() const {
    if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
    const CWnd* mainWnd = AfxGetMainWnd();
    return mainWnd != nullptr && mainWnd != this ? mainWnd->m_hWnd : nullptr;
}

// Over the owner when it shows, otherwise on the work area; never partly off the work area.
void CDialog::CenterWindow() {
    const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoA(
        ::MonitorFromWindow(owner != nullptr ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;

    RECT area = work;
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);

    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
