// Counts the clicks of a run, as X desktops do (GTK's defaults: a press of
// the same button within 400 ms and 5 pixels of the previous press adds
// one), since Chromium takes the count from its embedder: 2 fires dblclick
// and selects a word, 3 selects the paragraph. A run longer than three
// stays at 3, as in Chromium. A press in another window ends the run, so
// the browsers of a thread share one counter. Times are the window
// messages' (milliseconds).
#pragma once

#include <cstdint>

class ClickCounter {
public:
    static constexpr uint32_t kDoubleClickMs = 400;
    static constexpr int kDoubleClickDistance = 5;

    // The count of a press of `button` at x, y of `window`.
    int Press(unsigned long window, int button, int x, int y, uint32_t timeMs);
    // The count a release of `button` reports: its press's, else 1.
    int Release(int button) const;

private:
    unsigned long m_window = 0;
    int m_button = -1;
    int m_x = 0;
    int m_y = 0;
    uint32_t m_time = 0;
    int m_count = 0;
};
