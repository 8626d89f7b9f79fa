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
    if (lock)
        return press ? state ^ modifierMask : state;
    return press ? state | modifierMask : state & ~modifierMask;
}

} // namespace winx
