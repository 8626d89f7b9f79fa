/*
 * Turns an X key symbol into a DOM key string by trying the named keys first, then the function
 * keys, the dead keys and last the character the symbol types. The order matters, because some
 * named keys also convert to characters.
 */
#include "platform/engine/chromium/view/DomKeys.h"

#include "platform/window/Utf16.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace {

struct KeyRow {
    unsigned long keysym;
    const char* key;
};

constexpr KeyRow kNamedKeys[] = {
    { XK_BackSpace, "Backspace" },
    { XK_Tab, "Tab" },
    { XK_ISO_Left_Tab, "Tab" },
    { XK_Return, "Enter" },
    { XK_KP_Enter, "Enter" },
    { XK_Escape, "Escape" },
    { XK_Delete, "Delete" },
    { XK_KP_Delete, "Delete" },
    { XK_Insert, "Insert" },
    { XK_KP_Insert, "Insert" },
    { XK_Home, "Home" },
    { XK_KP_Home, "Home" },
    { XK_End, "End" },
    { XK_KP_End, "End" },
    { XK_Prior, "PageUp" },
    { XK_KP_Prior, "PageUp" },
    { XK_Next, "PageDown" },
    { XK_KP_Next, "PageDown" },
    { XK_Left, "ArrowLeft" },
    { XK_KP_Left, "ArrowLeft" },
    { XK_Up, "ArrowUp" },
    { XK_KP_Up, "ArrowUp" },
    { XK_Right, "ArrowRight" },
    { XK_KP_Right, "ArrowRight" },
    { XK_Down, "ArrowDown" },
    { XK_KP_Down, "ArrowDown" },
    { XK_Clear, "Clear" },
    { XK_KP_Begin, "Clear" },
    { XK_Shift_L, "Shift" },
    { XK_Shift_R, "Shift" },
    { XK_Control_L, "Control" },
    { XK_Control_R, "Control" },
    { XK_Alt_L, "Alt" },
    { XK_Alt_R, "Alt" },
    { XK_Meta_L, "Meta" },
    { XK_Meta_R, "Meta" },
    { XK_Super_L, "Meta" },
    { XK_Super_R, "Meta" },
    { XK_Hyper_L, "Hyper" },
    { XK_Hyper_R, "Hyper" },
    { XK_ISO_Level3_Shift, "AltGraph" },
    { XK_Mode_switch, "ModeChange" },
    { XK_Caps_Lock, "CapsLock" },
    { XK_Num_Lock, "NumLock" },
    { XK_Scroll_Lock, "ScrollLock" },
    { XK_Pause, "Pause" },
    { XK_Print, "PrintScreen" },
    { XK_Menu, "ContextMenu" },
    { XK_Multi_key, "Compose" },
};

} // namespace

namespace DomKeys {

std::string FromKeySym(unsigned long keysym)
{
    // Return and Escape, for example, would convert to control characters below, and the keypad's
    // Enter must share the main key's name.
    for (const KeyRow& row : kNamedKeys) {
        if (row.keysym == keysym)
            return row.key;
    }
    // The symbols F1 to F24 are consecutive, so XK_F5 - XK_F1 + 1 = 5 gives "F5".
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return "F" + std::to_string(keysym - XK_F1 + 1);
    // Both ends belong to the range; which accent it is gets lost here.
    if (keysym >= XK_dead_grave && keysym <= XK_dead_greek)
        return "Dead";
    char32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    // The conversion gives 0 for a symbol without a character, which this test refuses together
    // with control characters and DEL (0x7F); a space (0x20) passes.
    if (c >= 0x20 && c != 0x7F) {
        std::u16string text;
        winx::AppendUtf16(text, c);
        return winx::Utf16ToUtf8(text);
    }
    return "Unidentified";
}

} // namespace DomKeys
