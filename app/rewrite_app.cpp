#include "rewrite_app.h"

#include <commctrl.h>

#include <iterator>

#include "rewrite_dlg.h"

CRewriteApp theApp;

const MessageMapEntry CRewriteApp::messageEntries[] = {
    OnCommand<&CRewriteApp::OnHelp>(ID_HELP),
};
const MessageMap CRewriteApp::messageMap = {&CWinApp::messageMap, messageEntries,
                                            std::size(messageEntries)};

BOOL CRewriteApp::InitInstance() {
    ::InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("アプリケーション ウィザードで生成されたローカル アプリケーション");

    CRewriteDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
