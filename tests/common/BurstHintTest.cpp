#include "common/BurstHint.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(BurstHint, watches_until_waits_outlast_the_watch_a_few_times_in_a_row_and_again_after_a_short_one)
{
    static_assert(BurstHint::kLateWaitsToStop == 3, "the steps below count three late waits");
    BurstHint burst(150us);
    EXPECT_EQ(burst.Watch(), 150us) << "a new thread watches after its first work";
    const struct {
        std::chrono::steady_clock::duration waited;
        std::chrono::microseconds watch;
    } steps[] = {
        { 40us, 150us }, // caught by the watch
        { 150us, 150us }, // just caught
        { 151us, 150us }, // one late record in a burst
        { 90us, 150us },
        { 2ms, 150us }, // late, late, late: the records do not come that soon any more
        { 1ms, 150us },
        { 3ms, 0us },
        { 5ms, 0us },
        { 90us, 150us }, // a burst again: the record came soon although nobody watched
        { 2ms, 150us },
    };
    for (const auto& step : steps) {
        burst.Waited(step.waited);
        EXPECT_EQ(burst.Watch(), step.watch)
            << std::chrono::duration_cast<std::chrono::microseconds>(step.waited).count() << " us";
    }
}
