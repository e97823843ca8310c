#include "rewrite_dlg.h"

#include <iterator>
#include <vector>

#include <boost/format.hpp>
#include <shlobj.h>

#include "about_dlg.h"
#include "vostrane/line_rules.h"
#include "message_box.h"
#include "paint_dc.h"
#include "resource.h"
#include "result_sentences.h"
#include "string_resource.h"
#include "win_app.h"

const MessageMapEntry CRewriteDlg::messageEntries[] = {
    OnMessage<&CRewriteDlg::OnSysCommand>(WM_SYSCOMMAND),
    OnMessage<&CRewriteDlg::OnPaint>(WM_PAINT),
    OnMessage<&CRewriteDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
    OnCommand<&CRewriteDlg::OnConvertAll>(IDC_CONVERT, BN_CLICKED),
    OnCommand<&CRewriteDlg::OnRevertAll>(IDC_REVERT, BN_CLICKED),
    OnCommand<&CRewriteDlg::OnExitButton>(IDC_EXIT, BN_CLICKED),
    OnMessage<&CRewriteDlg::OnDropFiles>(WM_DROPFILES),
};
const MessageMap CRewriteDlg::messageMap = {&CDialog::messageMap, messageEntries,
                                            std::size(messageEntries)};

namespace {

const char* DropResultText(bool reverting, bool rewritten) {
    if (reverting) return rewritten ? "非Mirel化しました : " : "非Mirel化できませんでした : ";
    return rewritten ? "Mirel化しました : " : "Mirel化できませんでした : ";
}

}  // namespace

CRewriteDlg::CRewriteDlg(CWnd* pParent)
    : CDialog(IDD_MAIN, pParent),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

BOOL CRewriteDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (const HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE)) {
        const std::string aboutItem = LoadStringResource(IDS_ABOUTBOX);
        if (!aboutItem.empty()) {
            ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem.c_str());
        }
    }
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

// The second parameter (the cursor position of a menu chosen by mouse) reaches the default
// processing unchanged through Default().
void CRewriteDlg::OnSysCommand(UINT nID, LPARAM) {
    // The system keeps the low four bits of a command for itself.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        Default();
    }
}

void CRewriteDlg::OnPaint() {
    if (!::IsIconic(m_hWnd)) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    const int cxIcon = ::GetSystemMetrics(SM_CXICON);
    const int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Centred in the client area, the odd pixel going to the far side. The division truncates
    // toward zero, so a client area narrower than the icon gives (0 - 32 + 1) / 2 = -15, not -16.
    const int x = (client.right - client.left - cxIcon + 1) / 2;
    const int y = (client.bottom - client.top - cyIcon + 1) / 2;
    ::DrawIcon(dc.m_hDC, x, y, m_hIcon);
}

// The system shows this as the cursor while the minimized window is dragged.
HCURSOR CRewriteDlg::OnQueryDragIcon() { return m_hIcon; }

void CRewriteDlg::OnConvertAll() {
    const std::string folder = GetFavoritesFolder();
    m_nRewritten = 0;
    int failedFiles = 0;
    if (!folder.empty())
        failedFiles = ProcessFolder(folder + std::string(kAllEntriesPattern), true);
    ShowRewriteResult(failedFiles);
}

// The bare folder path names the folder itself as the one entry, and the walk descends into
// it, so both commands reach the same files.
void CRewriteDlg::OnRevertAll() {
    const std::string folder = GetFavoritesFolder();
    m_nRewritten = 0;
    int failedFiles = 0;
    if (!folder.empty()) failedFiles = ProcessFolder(folder, false);
    ShowRewriteResult(failedFiles);
}

// Escape, the close box, Alt+F4 and the system menu's Close arrive here as well: the dialog
// manager turns them into the command IDCANCEL, the id of this button.
void CRewriteDlg::OnExitButton() { OnCancel(); }

void CRewriteDlg::OnDropFiles(HDROP hDropInfo) {
    const UINT entries = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < entries; ++i) {
        // Sized from the reported length: a path of any length is read whole.
        const UINT length = ::DragQueryFileA(hDropInfo, i, nullptr, 0);
        std::vector<char> buffer(length + 1);
        ::DragQueryFileA(hDropInfo, i, buffer.data(), length + 1);
        const std::string path(buffer.data());
        if (!vostrane::IsShortcutFilePath(path)) continue;

        const bool reverting = IsShortcutConverted(path);
        const bool rewritten =
            (reverting ? RevertShortcut(path) : ConvertShortcut(path)).Rewritten();
        AfxMessageBox(DropResultText(reverting, rewritten) + path);
    }
    ::DragFinish(hDropInfo);
    Default();
}

std::string CRewriteDlg::GetFavoritesFolder() {
    std::string folder;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(::SHGetMalloc(&allocator))) {
        LPITEMIDLIST idList = nullptr;
        if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_FAVORITES, &idList))) {
            char path[MAX_PATH] = {};
            if (::SHGetPathFromIDListA(idList, path)) folder = path;
            allocator->Free(idList);
        }
        allocator->Release();
    }
    if (folder.empty()) AfxMessageBox("お気に入りフォルダ取得失敗!");
    return folder;
}

void CRewriteDlg::ShowRewriteResult(int failedFiles) {
    std::string text = (boost::format(kRewrittenSentence) % m_nRewritten).str();
    if (failedFiles > 0) text += "\n" + (boost::format(kNotRewrittenSentence) % failedFiles).str();
    AfxMessageBox(text);
}
