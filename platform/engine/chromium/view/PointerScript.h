// The page side of the pointer's shape and of title tooltips, a part of the
// renderer script that runs inside its closure (it uses the script's
// `send`). No DevTools event tells either, so a capture-phase mousemove
// listener reads the computed cursor under the pointer (auto resolved as
// Chromium does: text over text and editable fields, else default; a url()
// cursor by its fallback keyword) and the nearest title up the composed
// path (through shadow roots), and reports each only when it changes:
// {k: "cursor", cursor} and {k: "tooltip", text} ("" when none). Leaving the
// document (for a frame, say) forgets what was reported, since the frame
// reports its own.
#pragma once

#include <string>

namespace PointerScript {

const std::string& Source();

} // namespace PointerScript
