/*
 * Tracks held keys in a bitset and corrects X's before-the-event modifier mask, remembering what
 * each lock press decided.
 */
#include "platform/window/KeyboardState.h"

namespace winx {

bool KeyboardState::Note(unsigned keycode, bool press)
{
    if (keycode >= m_down.size())
        return false;
    bool wasDown = m_down.test(keycode);
    m_down.set(keycode, press);
    return press && wasDown;
}

unsigned KeyboardState::StateAfter(unsigned state, unsigned modifierMask, bool lock, bool press)
{
    if (!lock)
        return press ? state | modifierMask : state & ~modifierMask;
    if (press) {
        m_pressedLocks |= modifierMask;
        // Caps Lock (mask 2) pressed with state 0 stores 2, so press and release both report 2;
        // pressed with state 2 it stores 0 and both report 0.
        m_lockedByPress = (m_lockedByPress & ~modifierMask) | (~state & modifierMask);
    }
    if (!(m_pressedLocks & modifierMask))
        return state; // a release whose press came before we listened
    return (state & ~modifierMask) | (m_lockedByPress & modifierMask);
}

} // namespace winx
