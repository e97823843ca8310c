#pragma once
// Base of every object that handles messages through a message map.
#include "message_map.h"

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the first handler that this object's map, or one of its base maps, binds to the
    // message. False when none does.
    bool DispatchMessageToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    virtual const MessageMap* GetMessageMap() const = 0;
};
