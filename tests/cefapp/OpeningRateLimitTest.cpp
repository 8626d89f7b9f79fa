// The rate at which one browser may start the desktop's browser.
#include "CefViewBrowserApp/OpeningRateLimit.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(OpeningRateLimitTest, allows_three_openings_within_any_second_and_counts_only_those_allowed)
{
    const struct {
        int atMs;
        bool allowed;
    } openings[] = {
        { 0, true }, { 10, true }, { 20, true }, { 30, false }, { 999, false },
        { 1000, true }, // the first one is a second old
        { 1005, false }, // refusals did not count: 10 and 20 are still within the second
        { 1010, true }, { 1020, true }, { 1021, false }, { 5000, true },
    };
    COpeningRateLimit limit;
    const COpeningRateLimit::Clock::time_point start {};
    for (const auto& o : openings)
        EXPECT_EQ(limit.Allow(start + milliseconds(o.atMs)), o.allowed) << "at " << o.atMs << " ms";
}

} // namespace
