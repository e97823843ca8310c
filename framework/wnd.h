#pragma once
// A window object: the handle of the window it stands for, and the handling of the message
// that the window is busy with.
#include "cmd_target.h"

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    // The Help command asks for the help context of this id (plus a base per resource kind).
    UINT m_nIDHelp = 0;

    // The window whose message is being handled right now, or nullptr outside any handler.
    static CWnd* GetMessageWindow();

protected:
    // Passes the message now being handled, with its parameters unchanged, on to the window's
    // default processing. That processing runs as soon as the handler returns: a dialog's
    // default procedure calls the dialog procedure first, so calling it from inside a
    // handler would only come back here.
    void Default();

    // Brackets the handling of one message. A handler that opens a modal loop (a message box)
    // handles further messages inside it, so scopes nest.
    class MessageScope {
    public:
        explicit MessageScope(CWnd& window);
        ~MessageScope();
        MessageScope(const MessageScope&) = delete;
        MessageScope& operator=(const MessageScope&) = delete;

        bool IsPassedToDefault() const { return m_passToDefault; }

    private:
        friend class CWnd;
        CWnd& m_window;
        MessageScope* m_outer;
        bool m_passToDefault = false;
    };

private:
    // Everything runs on the one user-interface thread, so one chain of scopes serves all.
    static MessageScope* s_currentMessage;
};
