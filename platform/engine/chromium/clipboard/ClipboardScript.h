// The page side of the clipboard bridge, a part of the renderer script that
// runs inside its closure (it uses the script's `send`). It reports what a
// page put on the engine's clipboard (trusted copy and cut events, the
// async clipboard's writes) and what the person selected with mouse or keys
// as {k: "clip", sel: "clipboard" | "primary", text, html}, and it fills the
// engine's clipboard with the desktop's text before a paste reaches the
// page, without the page seeing the copy that does it; a middle click
// pastes the desktop's PRIMARY text given to it. Texts are cut to
// 100 KiB, the most a page call may carry.
#pragma once

#include <string>

namespace ClipboardScript {

// Script text defining `const clipboard = {fill(text), primary(text)}` in the renderer
// script's closure.
const std::string& Source();
// The name under which the browser side asks for a fill through the
// renderer script's receive function.
constexpr char kFillName[] = "clipboard#fill";
// The same for the text the next middle click pastes.
constexpr char kPrimaryName[] = "clipboard#primary";

} // namespace ClipboardScript
