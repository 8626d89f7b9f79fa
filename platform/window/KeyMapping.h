// How X key symbols become Win32 virtual-key codes and typed characters.
// The engine layer forwards keys from these, so the table is the contract:
// letters and digits map to their upper-case ASCII codes, the function,
// navigation, editing, modifier and keypad keys to their VK_* codes, the
// US-layout punctuation keys to VK_OEM_*. Characters come from the key
// symbol the modifiers select: Latin-1 symbols and Unicode symbols
// (0x01000000 + code point) as themselves, Backspace, Tab, Enter and Escape
// as 8, 9, 13 and 27, the keypad's digits and operators as their ASCII, and
// Ctrl with a letter as the control code 1-26. Older non-Latin-1 keysym
// tables are not mapped (modern keymaps use the Unicode symbols).
#pragma once

#include "platform/window/WinTypes.h"

namespace winx {

class KeyMapping {
public:
    // 0 when the key has no virtual-key code here.
    static UINT VirtualKey(unsigned long keysym);
    // 0 when the key types nothing.
    static char32_t Character(unsigned long keysym, bool control);
};

} // namespace winx
