// How presses become click counts: the run goes on for the same button in
// the same window within the double-click time and distance, and stays at 3.
#include "platform/engine/chromium/view/ClickCounter.h"

#include <gtest/gtest.h>

namespace {

struct PressRow {
    const char* what;
    unsigned long window;
    // Rows 1 to 7 press button 0 and the others button 2; only the change of number matters here.
    int button;
    int x;
    int y;
    uint32_t timeMs;
    int count;
};

TEST(ClickCounter, counts_a_run_of_presses_as_x_desktops_do)
{
    // One counter serves the whole table, so a row's count depends on the rows above it and their
    // order matters.
    ClickCounter clicks;
    // The time limit is met exactly: 2301 comes 401 ms after 1900 and starts again at 1, while
    // 2701 comes 400 ms after 2301 and counts 2.
    const PressRow presses[] = {
        { "a first press", 1, 0, 10, 10, 1000, 1 },
        { "again soon and near", 1, 0, 13, 14, 1300, 2 },
        { "a third", 1, 0, 10, 10, 1600, 3 },
        { "a fourth stays a triple", 1, 0, 10, 10, 1900, 3 },
        { "too late", 1, 0, 10, 10, 2301, 1 },
        { "within the time", 1, 0, 10, 10, 2701, 2 },
        { "too far", 1, 0, 16, 10, 2800, 1 },
        { "another button", 1, 2, 16, 10, 2850, 1 },
        { "another window", 2, 2, 16, 10, 2900, 1 },
        { "back in the first window", 1, 2, 16, 10, 2950, 1 },
        { "and again", 1, 2, 16, 10, 3000, 2 },
    };
    for (const PressRow& row : presses)
        EXPECT_EQ(clicks.Press(row.window, row.button, row.x, row.y, row.timeMs), row.count) << row.what;
    // The last press was button 2 with count 2; button 0 has no run, so its release reports 1.
    EXPECT_EQ(clicks.Release(2), 2) << "a release reports its press's count";
    EXPECT_EQ(clicks.Release(0), 1) << "a release of another button";
}

TEST(ClickCounter, continues_a_run_across_the_wrap_of_the_millisecond_tick)
{
    ClickCounter clicks;
    EXPECT_EQ(clicks.Press(1, 0, 0, 0, 0xffffff00u), 1);
    // Unsigned subtraction gives 0x10 - 0xffffff00 = 0x110, or 272 ms.
    EXPECT_EQ(clicks.Press(1, 0, 0, 0, 0x00000010u), 2);
}

} // namespace
