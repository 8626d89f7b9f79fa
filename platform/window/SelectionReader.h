// Reads the text of an X selection (CLIPBOARD or PRIMARY) from whoever owns
// it now, the way a pasting X program does: ask for UTF8_STRING (then
// STRING, Latin-1), wait for the owner's SelectionNotify, take the property,
// following an INCR transfer for big texts. Every wait is bounded by the
// given time-out, so an owner that never answers costs at most that long and
// cannot hang the caller. Our own selections are answered from memory.
// Any thread; each call uses a connection of its own.
#pragma once

#include "platform/window/SelectionText.h"

#include <chrono>
#include <optional>
#include <string>

namespace winx {

// The UTF-8 text, or none when nobody owns the selection, the owner refused
// every text target, or it did not answer within `timeout`.
std::optional<std::string> ReadSelectionText(
    XSelection which, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace winx
