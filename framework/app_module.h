#pragma once
// What the pieces below the application object need of the running program: the module that
// holds its resources, its title and its main window. CWinApp is built on this, so that message
// boxes and string resources can be had without the application object, and the application
// object can use them.
#include <string>

#include "wnd.h"

class AppModule {
public:
    AppModule(const AppModule&) = delete;
    AppModule& operator=(const AppModule&) = delete;

    // The program's one module, or nullptr before it is made and after it is gone.
    static AppModule* Current();

    HINSTANCE m_hInstance = nullptr;
    // Caption of every message box; the entry point sets it (see win_app.h).
    std::string m_strAppName;
    // Owner of message boxes and of dialogs opened without a parent.
    CWnd* m_pMainWnd = nullptr;

protected:
    // Only the application object is a module: there is one per program.
    AppModule();
    ~AppModule();
};

CWnd* AfxGetMainWnd();
// The module that holds the program's dialogs, strings and icons: the executable.
HINSTANCE AfxGetResourceHandle();
