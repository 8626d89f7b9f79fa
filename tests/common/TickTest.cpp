/*
 * Checks millisecond tick arithmetic across a counter wrap, then both clocks around a real Sleep.
 */
#include "common/Tick.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Tick, elapsed_time_survives_one_wrap_of_the_counter)
{
    // 0x10 ticks lead from 0xFFFFFFF0 to zero and 0x10 more to the end value, 0x20 in all.
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TickElapsed(100u, 250u), 150u);
}

TEST(Tick, sleep_advances_both_millisecond_clocks_by_at_least_its_time)
{
    // Read before dwTick, so the steady span starts no later than the tick span it bounds.
    const auto started = std::chrono::steady_clock::now();
    const uint32_t dwTick = GetTickCount();
    const uint32_t dwTime = timeGetTime();
    Sleep(30);
    EXPECT_GE(TickElapsed(dwTick, GetTickCount()), 30u);
    EXPECT_GE(TickElapsed(dwTime, timeGetTime()), 30u);
    // Milliseconds, not some finer unit: never more than the steady clock saw.
    EXPECT_LE(TickElapsed(dwTick, GetTickCount()),
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
            + 1);
}
