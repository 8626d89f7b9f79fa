/*
 * Judges each press against the one stored before it, so a run may drift further than the distance
 * limit in total.
 */
#include "platform/engine/chromium/view/ClickCounter.h"

#include <cstdlib>

int ClickCounter::Press(unsigned long window, int button, int x, int y, uint32_t timeMs)
{
    // The unsigned difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    bool continues = m_count > 0 && window == m_window && button == m_button
        && timeMs - m_time <= kDoubleClickMs && std::abs(x - m_x) <= kDoubleClickDistance
        && std::abs(y - m_y) <= kDoubleClickDistance;
    m_count = continues ? (m_count < 3 ? m_count + 1 : 3) : 1;
    m_window = window;
    m_button = button;
    m_x = x;
    m_y = y;
    m_time = timeMs;
    return m_count;
}

int ClickCounter::Release(int button) const
{
    return button == m_button && m_count > 0 ? m_count : 1;
}
