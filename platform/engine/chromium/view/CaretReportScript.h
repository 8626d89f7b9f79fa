// The part of the renderer script that tells the browser window where the
// page's focus is, for its input method: whether the focused element takes
// text (text-like inputs, textareas, editable content; not passwords, not
// read-only), a name that changes when another element gets the focus, and
// the caret's rectangle in the top document's viewport. Each frame reports
// for itself while the focus is inside it; reports are coalesced and sent
// only when they change, as {k: "caret", e, f, x, y, w, h}.
#pragma once

#include <string>

namespace CaretReportScript {

// A function expression taking the script's send(message) function.
const std::string& Source();

} // namespace CaretReportScript
