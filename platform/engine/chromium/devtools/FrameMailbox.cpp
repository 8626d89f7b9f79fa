/*
 * Swaps frames under one lock; m_full alone tells whether m_waiting is fresh, since after a Take
 * it holds the receiver's old frame.
 */
#include "platform/engine/chromium/devtools/FrameMailbox.h"

#include <utility>

bool FrameMailbox::Put(ScreencastFrame& frame)
{
    std::lock_guard lock(m_mutex);
    std::swap(frame, m_waiting);
    bool wake = !m_full;
    m_full = true;
    return wake;
}

bool FrameMailbox::Take(ScreencastFrame& frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_full)
        return false;
    std::swap(frame, m_waiting);
    m_full = false;
    return true;
}
