#pragma once
// A modal dialog built from a dialog template resource.
#include "wnd.h"

class CDialog : public CWnd {
public:
    // Without a parent the dialog is owned by the application's main window, if there is one.
    // The template id is also the dialog's help id.
    explicit CDialog(UINT templateId, CWnd* pParentWnd = nullptr);

    // Creates the window, runs it until EndDialog, destroys it and returns the value given to
    // EndDialog, or -1 when the window could not be created.
    INT_PTR DoModal();

protected:
    // Runs while the window is created and still hidden. TRUE lets the dialog manager give
    // the focus to the first control that takes it.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint();

    static const MessageMapEntry messageEntries[];
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }

private:
    // F1 in the dialog or one of its controls: becomes the Help command.
    void OnHelpInfo();

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL HandleInitDialog(HWND hwnd);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND GetOwnerForModal() const;
    void CenterWindow();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};
