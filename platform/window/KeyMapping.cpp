/*
 * Answers three separate questions about a key from constant tables and range arithmetic, keeping
 * no state. A key symbol is tried against the contiguous letter, digit, function and keypad ranges
 * first, and the irregular ones are then searched for in kKeys. The position lookup looks at the
 * evdev code alone, so it can answer where the symbol lookup returned 0. Characters are worked out
 * apart from virtual keys, because a key can have a code and type nothing.
 */
#include "platform/window/KeyMapping.h"

#include <linux/input-event-codes.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <string_view>

namespace winx {

namespace {

struct KeyRow {
    unsigned long keysym;
    UINT vk;
};

// Several symbols share one code: left and right modifiers merge, and the keypad's Enter and
// navigation symbols join the main ones, so a code cannot be turned back into one symbol.
// Punctuation is listed by its unshifted US symbol; XK_colon, for one, has no row and gives 0.
constexpr KeyRow kKeys[] = {
    { XK_BackSpace, VK_BACK },
    { XK_Tab, VK_TAB },
    { XK_ISO_Left_Tab, VK_TAB },
    { XK_Clear, VK_CLEAR },
    { XK_Return, VK_RETURN },
    { XK_KP_Enter, VK_RETURN },
    { XK_Shift_L, VK_SHIFT },
    { XK_Shift_R, VK_SHIFT },
    { XK_Control_L, VK_CONTROL },
    { XK_Control_R, VK_CONTROL },
    { XK_Alt_L, VK_MENU },
    { XK_Alt_R, VK_MENU },
    { XK_Meta_L, VK_MENU },
    { XK_Meta_R, VK_MENU },
    { XK_ISO_Level3_Shift, VK_MENU },
    { XK_Pause, VK_PAUSE },
    { XK_Caps_Lock, VK_CAPITAL },
    { XK_Escape, VK_ESCAPE },
    { XK_space, VK_SPACE },
    { XK_Prior, VK_PRIOR },
    { XK_Next, VK_NEXT },
    { XK_End, VK_END },
    { XK_Home, VK_HOME },
    { XK_Left, VK_LEFT },
    { XK_Up, VK_UP },
    { XK_Right, VK_RIGHT },
    { XK_Down, VK_DOWN },
    { XK_Print, VK_SNAPSHOT },
    { XK_Insert, VK_INSERT },
    { XK_Delete, VK_DELETE },
    { XK_Super_L, VK_LWIN },
    { XK_Super_R, VK_RWIN },
    { XK_Menu, VK_APPS },
    { XK_KP_Multiply, VK_MULTIPLY },
    { XK_KP_Add, VK_ADD },
    { XK_KP_Separator, VK_SEPARATOR },
    { XK_KP_Subtract, VK_SUBTRACT },
    { XK_KP_Decimal, VK_DECIMAL },
    { XK_KP_Divide, VK_DIVIDE },
    { XK_KP_Home, VK_HOME },
    { XK_KP_End, VK_END },
    { XK_KP_Prior, VK_PRIOR },
    { XK_KP_Next, VK_NEXT },
    { XK_KP_Left, VK_LEFT },
    { XK_KP_Up, VK_UP },
    { XK_KP_Right, VK_RIGHT },
    { XK_KP_Down, VK_DOWN },
    { XK_KP_Insert, VK_INSERT },
    { XK_KP_Delete, VK_DELETE },
    { XK_Num_Lock, VK_NUMLOCK },
    { XK_Scroll_Lock, VK_SCROLL },
    { XK_semicolon, VK_OEM_1 },
    { XK_equal, VK_OEM_PLUS },
    { XK_comma, VK_OEM_COMMA },
    { XK_minus, VK_OEM_MINUS },
    { XK_period, VK_OEM_PERIOD },
    { XK_slash, VK_OEM_2 },
    { XK_grave, VK_OEM_3 },
    { XK_bracketleft, VK_OEM_4 },
    { XK_backslash, VK_OEM_5 },
    { XK_bracketright, VK_OEM_6 },
    { XK_apostrophe, VK_OEM_7 },
};

// The US layout's rows, from the evdev code of their first key on.
struct PositionRow {
    // Evdev codes run without gaps along a row, so a key's offset from this code is its index in
    // keys.
    unsigned firstCode;
    const char* keys;
};

constexpr PositionRow kUsRows[] = {
    { KEY_1, "1234567890" },
    { KEY_Q, "QWERTYUIOP" },
    { KEY_A, "ASDFGHJKL" },
    { KEY_Z, "ZXCVBNM" },
};

struct PositionKey {
    unsigned code;
    UINT vk;
};

constexpr PositionKey kUsPunctuation[] = {
    { KEY_MINUS, VK_OEM_MINUS },
    { KEY_EQUAL, VK_OEM_PLUS },
    { KEY_LEFTBRACE, VK_OEM_4 },
    { KEY_RIGHTBRACE, VK_OEM_6 },
    { KEY_SEMICOLON, VK_OEM_1 },
    { KEY_APOSTROPHE, VK_OEM_7 },
    { KEY_GRAVE, VK_OEM_3 },
    { KEY_BACKSLASH, VK_OEM_5 },
    { KEY_COMMA, VK_OEM_COMMA },
    { KEY_DOT, VK_OEM_PERIOD },
    { KEY_SLASH, VK_OEM_2 },
    { KEY_102ND, VK_OEM_102 },
};

} // namespace

UINT KeyMapping::VirtualKey(unsigned long keysym)
{
    // Letters fold to upper case: XK_c (0x63) is 2 past XK_a, giving 'C' (0x43).
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<UINT>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<UINT>(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
    // XK_KP_7 gives VK_NUMPAD0 + 7; with Num Lock off the same key sends XK_KP_Home, which the
    // table handles.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
    for (const KeyRow& row : kKeys) {
        if (row.keysym == keysym)
            return row.vk;
    }
    return 0;
}

UINT KeyMapping::PositionVirtualKey(unsigned evdevCode)
{
    for (const PositionRow& row : kUsRows) {
        std::string_view keys(row.keys);
        // KEY_E is 18 and KEY_Q is 16, so index 2 of the second row gives 'E'. The upper bound
        // keeps out the codes that lie between rows.
        if (evdevCode >= row.firstCode && evdevCode < row.firstCode + keys.size())
            return static_cast<UINT>(keys[evdevCode - row.firstCode]);
    }
    for (const PositionKey& key : kUsPunctuation) {
        if (key.code == evdevCode)
            return key.vk;
    }
    return 0;
}

char32_t KeyMapping::Character(unsigned long keysym, bool control)
{
    // Both cases give the same control code: XK_c and XK_C are 3. Ctrl with a non-letter goes on
    // to the plain lookup.
    if (control) {
        if (keysym >= XK_a && keysym <= XK_z)
            return static_cast<char32_t>(keysym - XK_a + 1);
        if (keysym >= XK_A && keysym <= XK_Z)
            return static_cast<char32_t>(keysym - XK_A + 1);
    }
    if (keysym == XK_Delete || keysym == XK_KP_Delete)
        return 0; // types nothing, though the table says DEL
    if (keysym == XK_ISO_Left_Tab)
        return 9; // Shift+Tab
    return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
}

} // namespace winx
