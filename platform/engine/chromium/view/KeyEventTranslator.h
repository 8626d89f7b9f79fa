// Turns one key message of a browser's window into the events the keyboard
// handler and the page get, as desktop Chromium on Linux builds them: `key`
// from the X key symbol, `code` and `location` from the key's position,
// `keyCode` from the window layer's virtual-key code, `repeat` and the
// modifiers. A press that types text without Ctrl, Alt or Meta goes to the
// page as one keyDown with its text, so that Chromium sends the keypress
// only when the keydown was not handled (Tab moving the focus types no tab);
// other presses go as rawKeyDown, and Chromium's Linux key bindings turn
// Ctrl+A, Ctrl+Z, Shift+arrows and the rest into editing commands.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/window/WinTypes.h"

#include <string>

struct KeyInput {
    bool down = true;
    int virtualKey = 0; // wParam of the key message
    unsigned evdevCode = 0; // lParam bits 16-23
    bool repeat = false; // lParam bit 30 on a press
    unsigned long keySym = 0; // GetMessageKeySym
    uint32_t flags = 0; // EVENTFLAG_* (modifiers, locks) of the moment
    std::u16string text; // what the press types, if anything
};

class KeyEventTranslator {
public:
    // The window layer's view of the key message being handled.
    static KeyInput FromMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // RAWKEYDOWN or KEYUP for the handler, with the first unit of the text.
    static CefKeyEvent HandlerKey(const KeyInput& input);
    // One CHAR event for the handler per typed UTF-16 unit.
    static CefKeyEvent HandlerChar(const KeyInput& input, char16_t unit);
    // True when the page gets the text with the press (see above).
    static bool TypesText(const KeyInput& input);
    // Input.dispatchKeyEvent parameters; withText false leaves the text out.
    static Json PageEvent(const KeyInput& input, bool withText);
};
