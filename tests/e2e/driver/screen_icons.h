#pragma once
// Telling which standard icon a window shows. An icon handle of another process cannot be
// looked into (under Wine its data lives in that process), but its pixels on screen can.
#include <windows.h>

#include "e2e_driver.h"

namespace e2e {

// Compares what `iconStatic` (an SS_ICON static of another process) shows on screen with each
// standard icon drawn the way the static draws it, until one matches exactly. A window that
// has just appeared may still be unpainted, so this keeps looking for up to `timeoutMs`;
// Unknown when no standard icon matched.
StandardIcon IdentifyShownIcon(HWND iconStatic, DWORD timeoutMs = 2000);

}  // namespace e2e
