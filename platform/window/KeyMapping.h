// How X key symbols become Win32 virtual-key codes and typed characters.
// The engine layer forwards keys from these, so the table is the contract:
// letters and digits map to their upper-case ASCII codes, the function,
// navigation, editing, modifier and keypad keys to their VK_* codes, the
// US-layout punctuation keys to VK_OEM_*; a key whose symbols have no code
// (a Cyrillic or Greek letter, an AZERTY digit key's '&') takes the code the
// US layout gives its physical position, as Chromium on Linux does.
// Characters come from the key symbol the modifiers select, through
// libxkbcommon's table of every keysym set (Latin-1, Unicode, Cyrillic,
// Greek, Hebrew, Thai, Kana...): Backspace, Tab, Enter and Escape as 8, 9,
// 13 and 27, the keypad's digits and operators as their ASCII, Delete as
// nothing, and Ctrl with a letter as the control code 1-26.
#pragma once

#include "platform/window/WinTypes.h"

namespace winx {

class KeyMapping {
public:
    // 0 when the key has no virtual-key code here.
    static UINT VirtualKey(unsigned long keysym);
    // The US layout's code of the key at evdev position `evdevCode` (the X
    // key code - 8), 0 when none.
    static UINT PositionVirtualKey(unsigned evdevCode);
    // 0 when the key types nothing.
    static char32_t Character(unsigned long keysym, bool control);
};

} // namespace winx
