#include "win_app.h"

#include "message_box.h"
#include "module_path.h"
#include "string_resource.h"

const MessageMap CWinApp::messageMap = {nullptr, nullptr, 0};

// Nothing of the framework's own needs setting up per instance; derived classes still call it
// first, so that one added later is not missed.
BOOL CWinApp::InitInstance() { return TRUE; }

void CWinApp::OnHelp() {
    const CWnd* window = CWnd::GetMessageWindow();
    const DWORD context = HID_BASE_RESOURCE + (window != nullptr ? window->m_nIDHelp : 0);
    const std::string helpFile = ReplaceExtension(GetModuleFilePath(), ".HLP");
    const HWND owner = window != nullptr ? window->m_hWnd : nullptr;
    if (!::WinHelpA(owner, helpFile.c_str(), HELP_CONTEXT, context))
        AfxMessageBox("ヘルプを表示できませんでした : " + helpFile);
}

// The program's one module is its application object.
CWinApp* AfxGetApp() { return static_cast<CWinApp*>(AppModule::Current()); }

// Lives here, beside CWinApp, so that linking the application object pulls it in from the
// static library.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp& app = *AfxGetApp();
    app.m_hInstance = instance;
    app.m_strAppName = LoadStringResource(AFX_IDS_APP_TITLE);
    if (app.m_strAppName.empty()) app.m_strAppName = FileTitleOf(GetModuleFilePath());
    app.InitInstance();
    return 0;
}
