#pragma once
#include "dialog.h"

// The About box: it handles nothing itself, so OK, Escape and the close box end it through
// CDialog's own handling.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
