// Whether a thread that has just finished some work should watch its queue
// for a moment before it sleeps (see BoundedSpin.h): only while the records
// of a burst have been coming within that moment. After each wait that
// followed work the caller reports how long it waited; a wait longer than
// the watch (the next command came only after the engine's millisecond of
// work on a page call, say) turns the watch off until a short one turns it
// back on. A watch that cannot catch anything would only keep a processor
// from the threads the record is waiting for: on a machine with few free
// processors, the browser engine's.
#pragma once

#include <chrono>

class BurstHint {
public:
    explicit BurstHint(std::chrono::microseconds watch)
        : m_watch(watch)
    {
    }

    // The watch to keep before sleeping: the full one, or none.
    std::chrono::microseconds Watch() const { return m_bBurst ? m_watch : std::chrono::microseconds(0); }
    // How long the last wait after work lasted until something came.
    void Waited(std::chrono::steady_clock::duration waited) { m_bBurst = waited <= m_watch; }

private:
    std::chrono::microseconds m_watch;
    bool m_bBurst = true;
};
