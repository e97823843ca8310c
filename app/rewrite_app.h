#pragma once
#include "win_app.h"

class CRewriteApp : public CWinApp {
public:
    BOOL InitInstance() override;

protected:
    static const MessageMapEntry messageEntries[];
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
};

extern CRewriteApp theApp;
