// The DOM `key` of a key event: what the key means under the layout and the
// modifiers, as Chromium on Linux names it from the X key symbol. Keys that
// type a character give that character (Shift and the locks applied, Ctrl
// not); the others their names ("Enter", "ArrowLeft", "Shift", "AltGraph",
// "Dead" for a dead key, "F5"); a symbol without a name is "Unidentified".
#pragma once

#include <string>

namespace DomKeys {

std::string FromKeySym(unsigned long keysym);

} // namespace DomKeys
