#include "common/Tick.h"

#include <gtest/gtest.h>

TEST(Tick, elapsed_time_survives_one_wrap_of_the_counter)
{
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TickElapsed(100u, 250u), 150u);
}

TEST(Tick, sleep_advances_both_millisecond_clocks_by_at_least_its_time)
{
    const uint32_t dwTick = GetTickCount();
    const uint32_t dwTime = timeGetTime();
    Sleep(30);
    EXPECT_GE(TickElapsed(dwTick, GetTickCount()), 30u);
    EXPECT_GE(TickElapsed(dwTime, timeGetTime()), 30u);
    EXPECT_LT(TickElapsed(dwTick, GetTickCount()), 5000u);
}
