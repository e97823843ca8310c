/*
 * Finds a message's handler by searching the object's own map before its base maps, so that a
 * derived class's entry wins over a base's.
 */
#include "cmd_target.h"

namespace {

bool Matches(const MessageMapEntry& entry, UINT message, WPARAM wParam) {
    if (entry.message != message) return false;
    if (message != WM_COMMAND) return true;
    // A wParam of 0x00010002 matches only an entry with commandId 2 and notifyCode 1.
    return entry.commandId == LOWORD(wParam) && entry.notifyCode == HIWORD(wParam);
}

}  // namespace

bool CCmdTarget::DispatchMessageToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (std::size_t i = 0; i < map->count; ++i) {
            const MessageMapEntry& entry = map->entries[i];
            if (Matches(entry, message, wParam)) {
                result = entry.invoke(*this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}
