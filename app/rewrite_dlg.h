#pragma once
// The main window: three buttons that convert or revert every shortcut under the Favorites
// folder or end the program, and a drop target that toggles single shortcut files. The
// rewriting operations run on this object, so their counter is the window's.
#include <string>

#include "dialog.h"
#include "favorites_rewriter.h"

class CRewriteDlg : public CDialog, public CFavoritesRewriter {
public:
    explicit CRewriteDlg(CWnd* pParent = nullptr);

protected:
    // Icon 128, shared with the system: never destroyed.
    HICON m_hIcon;

    BOOL OnInitDialog() override;

    static const MessageMapEntry messageEntries[];
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }

private:
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnConvertAll();
    void OnRevertAll();
    void OnExitButton();
    void OnDropFiles(HDROP hDropInfo);

    // The Favorites folder's full path, or empty once the failure has been shown.
    std::string GetFavoritesFolder();
    void ShowRewriteResult(int failedFiles);
};
