/*
 * Sends fake key events to a display and, in KeyRemap, swaps the symbols of one keycode. Every key
 * event goes through Send, which looks up the symbol's keycode anew on each call.
 */
#include "XKeyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <vector>

XKeyboard::XKeyboard(Display* display)
    : m_display(display)
{
}

void XKeyboard::Send(KeySym key, bool press) const
{
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), press ? True : False, 0);
    // Pushes the event out of Xlib's buffer without waiting for the server to handle it.
    XFlush(m_display);
}

void XKeyboard::Press(KeySym key) const
{
    Send(key, true);
}

void XKeyboard::Release(KeySym key) const
{
    Send(key, false);
}

void XKeyboard::Tap(KeySym key, std::initializer_list<KeySym> held) const
{
    for (KeySym modifier : held)
        Send(modifier, true);
    Send(key, true);
    Send(key, false);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        Send(*it, false);
}

void XKeyboard::Type(const std::string& text) const
{
    for (char c : text) {
        // std::isupper is undefined for negative values, hence the unsigned char. Latin-1 key
        // symbols equal their character codes, so the byte serves as the symbol. 'A' becomes Shift
        // down, a down, a up, Shift up.
        auto u = static_cast<unsigned char>(c);
        if (std::isupper(u))
            Tap(static_cast<KeySym>(std::tolower(u)), { XK_Shift_L });
        else
            Tap(c == ' ' ? XK_space : static_cast<KeySym>(u));
    }
}

KeyRemap::KeyRemap(Display* display, KeyCode keycode, KeySym lower, KeySym upper)
    : m_display(display)
    , m_keycode(keycode)
{
    m_old = XGetKeyboardMapping(display, keycode, 1, &m_perCode);
    // At least two entries, so both symbols fit even if the key had one; further levels become
    // NoSymbol.
    std::vector<KeySym> syms(static_cast<size_t>(m_perCode > 2 ? m_perCode : 2), NoSymbol);
    syms[0] = lower;
    syms[1] = upper;
    XChangeKeyboardMapping(display, keycode, static_cast<int>(syms.size()), syms.data(), 1);
    // Waits until the server has processed the new mapping before the caller goes on.
    XSync(display, False);
}

KeyRemap::~KeyRemap()
{
    if (m_old) {
        XChangeKeyboardMapping(m_display, m_keycode, m_perCode, m_old, 1);
        XFree(m_old);
    }
    XSync(m_display, False);
}
