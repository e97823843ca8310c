// Identifiers shared by the resource script and the program.
#pragma once

#define IDD_ABOUTBOX  100
#define IDS_ABOUTBOX  101
#define IDD_MAIN      102
#define IDR_MAINFRAME 128

// Buttons of the main window. Convert and exit take the ids of IDOK and IDCANCEL, so Enter on
// the first button and Escape reach them as well.
#define IDC_CONVERT 1
#define IDC_EXIT    2
#define IDC_REVERT  3

// The About item of the system menu; the system keeps a command's low four bits for itself.
#define IDM_ABOUTBOX 0x0010
