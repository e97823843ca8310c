#pragma once
#include <windows.h>

#include <string>

// A modal message box owned by the main window and captioned with the application's title.
// An OK box that names no icon gets the exclamation icon.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
