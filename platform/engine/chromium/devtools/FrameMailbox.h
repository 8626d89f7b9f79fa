// Carries screencast frames from the pipe reader to the engine UI thread,
// one waiting frame at most: a frame that arrives while the last one still
// waits replaces it, so a busy UI thread draws the newest frame and falls no
// further behind. Frames change hands by swapping, so the three buffers in
// play (the reader's, the waiting one, the drawn one) are reused.
#pragma once

#include "platform/engine/chromium/devtools/ScreencastFrame.h"

#include <mutex>

class FrameMailbox {
public:
    // Reader thread. True when no frame was waiting: the receiver must then
    // be told to Take.
    bool Put(ScreencastFrame& frame);
    // UI thread. The waiting frame into frame; false when none waits.
    bool Take(ScreencastFrame& frame);

private:
    std::mutex m_mutex;
    ScreencastFrame m_waiting;
    bool m_full = false;
};
