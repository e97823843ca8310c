#pragma once
// Offset at which a minimized window draws its icon along one axis: centred in the client
// area, the odd pixel going to the far side. The division truncates toward zero, so a client
// area narrower than the icon gives (0 - 32 + 1) / 2 = -15, not -16.
constexpr int MinimizedIconOffset(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}
