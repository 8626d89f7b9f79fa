// What the layer's own dialogs share (the page dialog, the file chooser):
// the drawn buttons, the primary one filled, the ring around the control
// that has the keyboard focus, and where a dialog goes on the screen.
#pragma once

#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/JsDialogLayout.h"
#include "platform/window/WinTypes.h"

#include <string>

namespace DialogParts {

constexpr uint32_t kBorder = 0x9aa0a6;
constexpr uint32_t kAccent = 0x1a73e8;
constexpr uint32_t kFocusRing = 0x174ea6;
constexpr uint32_t kFieldBorder = 0x80868b;

void Button(TextPainter& painter, const DialogBox& box, const std::string& label, bool primary);
// A ring just outside a box.
void Ring(TextPainter& painter, const DialogBox& box);

// The top-left corner of a dialog of this size centred over the top-level
// window that holds the browser (over the screen without one), kept on
// the screen.
POINT CentredOver(HWND browserWindow, int width, int height);
// The top-level window a browser's dialog belongs to (is transient for).
HWND OwnerOf(HWND browserWindow);

} // namespace DialogParts
