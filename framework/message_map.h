#pragma once
// Message maps are plain tables: each entry names a message (for WM_COMMAND also a command id
// and a notification code) and a small adapter that unpacks the message's parameters and
// calls the bound member function. A map points to its base class's map, which serves every
// message that the map itself does not list.
#include <windows.h>
#include <shellapi.h>

#include <cstddef>

class CCmdTarget;

using MessageHandlerAdapter = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;
    UINT commandId;   // WM_COMMAND only
    UINT notifyCode;  // WM_COMMAND only
    MessageHandlerAdapter invoke;
};

struct MessageMap {
    const MessageMap* base;  // nullptr ends the chain
    const MessageMapEntry* entries;
    std::size_t count;
};

namespace message_map_detail {

// One overload per handler signature in use; each says how the message's parameters reach it.
template <class T>
LRESULT Call(void (T::*handler)(), CCmdTarget& target, WPARAM, LPARAM) {
    (static_cast<T&>(target).*handler)();
    return 0;
}

template <class T>
LRESULT Call(void (T::*handler)(UINT, LPARAM), CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
    (static_cast<T&>(target).*handler)(static_cast<UINT>(wParam), lParam);
    return 0;
}

template <class T>
LRESULT Call(HCURSOR (T::*handler)(), CCmdTarget& target, WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((static_cast<T&>(target).*handler)());
}

template <class T>
LRESULT Call(void (T::*handler)(HDROP), CCmdTarget& target, WPARAM wParam, LPARAM) {
    (static_cast<T&>(target).*handler)(reinterpret_cast<HDROP>(wParam));
    return 0;
}

template <auto Handler>
LRESULT Invoke(CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
    return Call(Handler, target, wParam, lParam);
}

}  // namespace message_map_detail

// An entry for a window message other than WM_COMMAND.
template <auto Handler>
constexpr MessageMapEntry OnMessage(UINT message) {
    return {message, 0, 0, &message_map_detail::Invoke<Handler>};
}

// An entry for WM_COMMAND from one command id with one notification code. BN_CLICKED is 0,
// the code of menu and accelerator commands as well.
template <auto Handler>
constexpr MessageMapEntry OnCommand(UINT commandId, UINT notifyCode = BN_CLICKED) {
    return {WM_COMMAND, commandId, notifyCode, &message_map_detail::Invoke<Handler>};
}
