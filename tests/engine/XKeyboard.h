// Keys the engine tests press on the test X server through XTest, as a
// person's keyboard does: taps with modifiers held, plain typing, and a key
// position given other symbols for a while (another layout's letter).
#pragma once

#include <X11/Xlib.h>

#include <initializer_list>
#include <string>

class XKeyboard {
public:
    explicit XKeyboard(Display* display);

    // Presses `held` in order, taps key, releases `held` in reverse order.
    void Tap(KeySym key, std::initializer_list<KeySym> held = {}) const;
    void Press(KeySym key) const;
    void Release(KeySym key) const;
    // Letters, digits and spaces; capitals with Shift.
    void Type(const std::string& text) const;

private:
    void Send(KeySym key, bool press) const;

    Display* m_display;
};

// While it lives, the key at `keycode` types `lower` and, with Shift,
// `upper`; the old symbols come back at its end.
class KeyRemap {
public:
    KeyRemap(Display* display, KeyCode keycode, KeySym lower, KeySym upper);
    ~KeyRemap();
    KeyRemap(const KeyRemap&) = delete;
    KeyRemap& operator=(const KeyRemap&) = delete;

private:
    Display* m_display;
    KeyCode m_keycode;
    int m_perCode = 0;
    KeySym* m_old = nullptr;
};
