/*
 * FromMessage takes a snapshot of one key message, and the other methods work from that KeyInput
 * alone, so the handler's events and the page's event agree. The snapshot reads the key state and
 * key symbol of the message being handled, so it has to be taken during that message. TypesText
 * tells whether a press carries text, which is the natural value for PageEvent's withText.
 */
#include "platform/engine/chromium/view/KeyEventTranslator.h"

#include "platform/engine/chromium/view/DomCodes.h"
#include "platform/engine/chromium/view/DomKeys.h"
#include "platform/window/KeyMapping.h"
#include "platform/window/Utf16.h"
#include "platform/window/WinApi.h"

#include <cstring>

namespace {

// The high bit of GetKeyState means the key is down.
bool Held(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The low bit is the toggle state, which stays set after a lock key is released.
bool On(int vk)
{
    return (GetKeyState(vk) & 1) != 0;
}

// 1 left, 2 right, 3 keypad, 0 elsewhere: KeyboardEvent.location.
int Location(const std::string& code)
{
    for (const char* left : { "ShiftLeft", "ControlLeft", "AltLeft", "MetaLeft" })
        if (code == left)
            return 1;
    for (const char* right : { "ShiftRight", "ControlRight", "AltRight", "MetaRight" })
        if (code == right)
            return 2;
    return code.rfind("Numpad", 0) == 0 ? 3 : 0;
}

// DevTools modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
int PageModifiers(uint32_t flags)
{
    // The bits add up: Ctrl+Shift gives 2 | 8 = 10.
    return ((flags & EVENTFLAG_ALT_DOWN) ? 1 : 0) | ((flags & EVENTFLAG_CONTROL_DOWN) ? 2 : 0)
        | ((flags & EVENTFLAG_COMMAND_DOWN) ? 4 : 0) | ((flags & EVENTFLAG_SHIFT_DOWN) ? 8 : 0);
}

} // namespace

KeyInput KeyEventTranslator::FromMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    KeyInput input;
    auto bits = static_cast<uintptr_t>(lParam);
    input.down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    input.virtualKey = static_cast<int>(wParam);
    // An lParam of 0x001E0001 gives 30 here, which becomes X key code 38 once 8 is added.
    input.evdevCode = static_cast<unsigned>((bits >> 16) & 0xff);
    // Win32 sets bit 30, the previous key state, on releases too, so it means a repeat on presses
    // alone.
    input.repeat = input.down && (bits & (1u << 30)) != 0;
    input.keySym = GetMessageKeySym();
    uint32_t flags = 0;
    if (Held(VK_SHIFT))
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (Held(VK_CONTROL))
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (Held(VK_MENU))
        flags |= EVENTFLAG_ALT_DOWN;
    if (Held(VK_LWIN))
        flags |= EVENTFLAG_COMMAND_DOWN;
    if (On(VK_CAPITAL))
        flags |= EVENTFLAG_CAPS_LOCK_ON;
    if (On(VK_NUMLOCK))
        flags |= EVENTFLAG_NUM_LOCK_ON;
    // The side comes from the key's position, since the virtual key may be the same for both Shift
    // keys.
    int location = Location(DomCodes::FromEvdev(input.evdevCode));
    if (location == 1)
        flags |= EVENTFLAG_IS_LEFT;
    else if (location == 2)
        flags |= EVENTFLAG_IS_RIGHT;
    else if (location == 3)
        flags |= EVENTFLAG_IS_KEY_PAD;
    if (input.repeat)
        flags |= EVENTFLAG_IS_REPEAT;
    input.flags = flags;
    if (input.down) {
        char32_t typed = winx::KeyMapping::Character(input.keySym, (flags & EVENTFLAG_CONTROL_DOWN) != 0);
        // A character beyond the basic plane takes two UTF-16 units, so the text can be longer
        // than one unit.
        if (typed != 0)
            winx::AppendUtf16(input.text, typed);
    }
    return input;
}

CefKeyEvent KeyEventTranslator::HandlerKey(const KeyInput& input)
{
    CefKeyEvent key;
    key.type = input.down ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
    key.modifiers = input.flags;
    key.windows_key_code = input.virtualKey;
    key.native_key_code = static_cast<int>(input.evdevCode + 8); // the X key code
    if (!input.text.empty()) {
        key.character = input.text[0];
        key.unmodified_character = input.text[0];
    }
    return key;
}

CefKeyEvent KeyEventTranslator::HandlerChar(const KeyInput& input, char16_t unit)
{
    CefKeyEvent key = HandlerKey(input);
    key.type = KEYEVENT_CHAR;
    // A CHAR event carries the character in place of the virtual key: a typed "a" puts 0x61 here.
    key.windows_key_code = unit;
    key.character = unit;
    key.unmodified_character = unit;
    return key;
}

bool KeyEventTranslator::TypesText(const KeyInput& input)
{
    if (!input.down || input.text.empty()
        || (input.flags & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN | EVENTFLAG_COMMAND_DOWN)))
        return false;
    char16_t first = input.text[0];
    // Control characters such as Tab (0x09) and Escape (0x1B) type nothing; Return is the one
    // exception.
    return (first >= 0x20 && first != 0x7F) || input.text == u"\r";
}

Json KeyEventTranslator::PageEvent(const KeyInput& input, bool withText)
{
    std::string code = DomCodes::FromEvdev(input.evdevCode);
    int location = Location(code);
    // A release is keyUp whatever withText says, but the text below would still be attached, so
    // pass false for releases as TypesText does.
    Json event = { { "type",
                       !input.down    ? "keyUp"
                           : withText ? "keyDown"
                                      : "rawKeyDown" },
        { "key", DomKeys::FromKeySym(input.keySym) }, { "code", code },
        { "windowsVirtualKeyCode", input.virtualKey }, { "nativeVirtualKeyCode", input.evdevCode + 8 },
        { "modifiers", PageModifiers(input.flags) }, { "location", location }, { "isKeypad", location == 3 },
        { "autoRepeat", input.repeat } };
    if (withText) {
        std::string text = winx::Utf16ToUtf8(input.text);
        event["text"] = text;
        event["unmodifiedText"] = text;
    }
    return event;
}
