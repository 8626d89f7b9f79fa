// The page side of the lock keys, a part of the renderer script that runs
// inside its closure in every document and frame. DevTools input carries
// Shift, Ctrl, Alt and Meta but no lock state, so the browser side
// (PageLockKeys) tells each document whenever Caps Lock or Num Lock
// changes, before the input that comes with the change, and the trusted key
// and mouse events' getModifierState answers "CapsLock" and "NumLock" from
// that, as desktop Chromium's do. Events a page makes itself keep what they
// were made with.
#pragma once

#include <string>

namespace LockKeysScript {

// Script text defining `const lockKeys = {set(capsLock, numLock)}`.
const std::string& Source();
// The name under which the browser side calls lockKeys.set through the
// renderer script's receive function.
constexpr char kSetName[] = "locks#set";

} // namespace LockKeysScript
