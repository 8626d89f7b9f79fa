// How often one browser may hand an address to the desktop's browser: at
// most a few openings within any second, so that a page cannot start
// xdg-open in a loop. The clock is the caller's, for the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

class COpeningRateLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxOpenings = 3;
    static constexpr Clock::duration kWindow = std::chrono::seconds(1);

    // Any thread: true, and counted, when an opening at now stays within
    // the limit; false when kMaxOpenings were allowed in the kWindow before now.
    bool Allow(Clock::time_point now = Clock::now());

private:
    std::mutex m_lock;
    std::deque<Clock::time_point> m_allowed; // the openings within the last window
};
