#pragma once
// The application object and the program's entry point. A program defines exactly one global
// object of a class derived from CWinApp; the entry point (WinMain, in this framework) sets
// the application's title and runs its InitInstance.
#include "app_module.h"

// The string that, when present in the string table, names the application; without it the
// application is named by the executable's file name without its extension.
constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
// The Help command, sent by F1 in a dialog.
constexpr UINT ID_HELP = 0xE146;
// Help contexts of dialogs: this base plus the dialog's help id.
constexpr DWORD HID_BASE_RESOURCE = 0x20000;

class CWinApp : public CCmdTarget, public AppModule {
public:
    // The application's own start-up. The framework has no message loop of its own: a dialog
    // application runs its main dialog to the end in here, and the program ends when this
    // returns, whatever it returns.
    virtual BOOL InitInstance();

    // Names the registry key under which profile settings would be kept. The framework keeps
    // no settings, so nothing is ever written there and the name is not needed.
    void SetRegistryKey(const char*) {}

    // The Help command: asks the Windows Help engine for the page of the dialog that received
    // the command, in the help file named like the executable with the extension ".HLP".
    void OnHelp();

protected:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
};

CWinApp* AfxGetApp();

// Hosting ActiveX controls in dialogs is not supported by this framework, and no window of
// the program hosts one, so there is nothing to enable.
inline void AfxEnableControlContainer() {}
