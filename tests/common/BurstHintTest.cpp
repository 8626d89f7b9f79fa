#include "common/BurstHint.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(BurstHint, watches_until_a_wait_outlasts_the_watch_and_again_after_a_short_one)
{
    BurstHint burst(150us);
    EXPECT_EQ(burst.Watch(), 150us) << "a new thread watches after its first work";
    const struct {
        std::chrono::steady_clock::duration waited;
        std::chrono::microseconds watch;
    } steps[] = {
        { 40us, 150us }, // caught by the watch
        { 150us, 150us }, // just caught
        { 151us, 0us }, // the next one came too late: no watch
        { 2ms, 0us }, // still late
        { 90us, 150us }, // a burst again: the record came soon although nobody watched
    };
    for (const auto& step : steps) {
        burst.Waited(step.waited);
        EXPECT_EQ(burst.Watch(), step.watch)
            << std::chrono::duration_cast<std::chrono::microseconds>(step.waited).count() << " us";
    }
}
