// The DOM `code` of a key: the name of its physical position, which pages
// read as KeyboardEvent.code whatever the layout. X key codes are evdev
// codes + 8 on Linux servers (Xorg with evdev/libinput, Xvfb, Xwayland), so
// the table is keyed by the evdev code, as Chromium's own is.
#pragma once

namespace DomCodes {

// "" for a position the table does not name.
const char* FromEvdev(unsigned evdevCode);

} // namespace DomCodes
