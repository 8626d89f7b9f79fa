// The keyboard as one thread's X connection has seen it: which keys are down
// (so that a press of a key already down is told apart as an auto-repeat,
// with the server's detectable auto-repeat on) and the modifier mask after a
// key event. X reports the mask from before the event; Win32 programs, and
// the pages the engine serves, expect a modifier key's own press to count
// as held and a lock key's press to turn its lock over (XKB turns a lock
// off only when its key is released, so the release keeps what the press
// said).
#pragma once

#include <X11/Xlib.h>

#include <bitset>

namespace winx {

class KeyboardState {
public:
    // Notes the press or release; true for a press of a key already down.
    bool Note(unsigned keycode, bool press);
    // The mask after the event; modifierMask is the key's own modifier bits
    // (XkbKeysymToModifiers), lock tells a lock key (Caps Lock, Num Lock).
    unsigned StateAfter(unsigned state, unsigned modifierMask, bool lock, bool press);

private:
    std::bitset<256> m_down;
    unsigned m_lockedByPress = 0; // lock bits the last lock key press turned on
    unsigned m_pressedLocks = 0; // lock bits whose key press was seen
};

} // namespace winx
