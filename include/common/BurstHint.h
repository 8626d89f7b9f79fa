// Whether a thread that has just finished some work should watch its queue
// for a moment before it sleeps (see BoundedSpin.h): only while the records
// of a burst have been coming within that moment. After each wait that
// followed work the caller reports how long it waited. A few waits in a row
// longer than the watch (the next command came only after the engine's
// millisecond of work on a page call, say) turn the watch off, until a wait
// within it turns it back on; one late record in a burst does not. A watch
// that cannot catch anything would only keep a processor from the threads
// the record is waiting for: on a machine with few free processors, the
// browser engine's.
#pragma once

#include <chrono>

class BurstHint {
public:
    // This many waits in a row longer than the watch turn it off.
    static constexpr int kLateWaitsToStop = 3;

    explicit BurstHint(std::chrono::microseconds watch)
        : m_watch(watch)
    {
    }

    // The watch to keep before sleeping: the full one, or none.
    std::chrono::microseconds Watch() const
    {
        return m_nLateWaits < kLateWaitsToStop ? m_watch : std::chrono::microseconds(0);
    }
    // How long the last wait after work lasted until something came.
    void Waited(std::chrono::steady_clock::duration waited)
    {
        if (waited <= m_watch)
            m_nLateWaits = 0;
        else if (m_nLateWaits < kLateWaitsToStop)
            ++m_nLateWaits;
    }

private:
    std::chrono::microseconds m_watch;
    int m_nLateWaits = 0; // in a row
};
