#include "about_dlg.h"

#include "resource.h"

const MessageMap CAboutDlg::messageMap = {&CDialog::messageMap, nullptr, 0};

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
