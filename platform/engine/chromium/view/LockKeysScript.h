// The page side of the lock keys, a part of the renderer script that runs
// inside its closure. DevTools input carries Shift, Ctrl, Alt and Meta but
// no lock state, so the browser side tells the page whenever Caps Lock or
// Num Lock changes, ahead of the input it comes with, and the trusted key
// and mouse events' getModifierState answers "CapsLock" and "NumLock" from
// that, as desktop Chromium's do.
#pragma once

#include <string>

namespace LockKeysScript {

// Script text defining `const lockKeys = {set(capsLock, numLock)}`.
const std::string& Source();
// The name under which the browser side calls lockKeys.set through the
// renderer script's receive function.
constexpr char kSetName[] = "locks#set";

} // namespace LockKeysScript
