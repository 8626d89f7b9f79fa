// The page side of the engine's own pop-ups, a part of the renderer script
// that runs inside its closure (it uses the script's `send`). Headless
// Chromium draws no pop-up for a <select> or an <input list>: the script
// keeps the page's own (invisible) one from opening and reports instead
// {k: "popup", kind: "select" | "list", items: [{t, d, g}], sel, x, y, w, h,
// px, rtl}: the choices (text, disabled, group heading), the chosen one, the
// element's box in the top document's viewport, its font size and
// direction; {k: "popup", kind: "close"} when the list should go. A select
// opens on a click or Alt+Down, F4 or Space; the suggestions of an input
// with a datalist follow its typing (the keys that move through them stay
// with the layer), leaving the field closes them. The layer's pick sets the
// value and fires input and change, as the page's own pop-up does. The
// pickers of date, time and colour inputs are PickerScript's part.
#pragma once

#include <string>

namespace PopupScript {

// Script text defining `const popups = {pick(index), value(text), closed()}` in the
// renderer script's closure.
const std::string& Source();
// The names under which the browser side reports a pick or a dismissal
// through the renderer script's receive function.
constexpr char kPickName[] = "popup#pick";
constexpr char kClosedName[] = "popup#closed";

} // namespace PopupScript
