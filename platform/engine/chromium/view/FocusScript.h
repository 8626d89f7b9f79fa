// The page side of the keyboard focus between browsers, a part of the
// renderer script that runs inside its closure. Every page runs with focus
// emulation (a headless page never loses focus by itself), so when its
// window loses the X focus the browser side says so and this script blurs
// the focused element (blur and focusout fire, the caret goes), fires blur
// on the window and makes document.hasFocus() false. When the window gets
// the focus back it restores the element, unless a click in the page since
// has chosen another or the focus comes with a click (which chooses), and
// fires focus.
#pragma once

#include <string>

namespace FocusScript {

// Script text defining `const pageFocus = {set(focused, restoreField)}`.
const std::string& Source();
// The name under which the browser side calls pageFocus.set through the
// renderer script's receive function.
constexpr char kSetName[] = "focus#set";

} // namespace FocusScript
