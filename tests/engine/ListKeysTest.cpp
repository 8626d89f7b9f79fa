// The keys of the layer's lists, read with a page of 5 rows out of 12.
#include "platform/engine/chromium/ui/ListKeys.h"
#include "platform/window/WinApi.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    WPARAM key;
    ListKeys::Action action;
    int rows;
};

TEST(ListKeys, each_key_moves_picks_or_cancels)
{
    using A = ListKeys::Action;
    // Negative rows move up, positive ones down. A page of 5 moves by 4, so one row of the old
    // page stays visible, and home and end move by the full 12 rows, enough to reach the edge from
    // any row.
    const KeyCase cases[] = {
        { "up", VK_UP, A::Move, -1 },
        { "down", VK_DOWN, A::Move, 1 },
        { "page up keeps a row in sight", VK_PRIOR, A::Move, -4 },
        { "page down keeps a row in sight", VK_NEXT, A::Move, 4 },
        { "home", VK_HOME, A::Move, -12 },
        { "end", VK_END, A::Move, 12 },
        { "enter", VK_RETURN, A::Pick, 0 },
        { "space", VK_SPACE, A::Pick, 0 },
        { "escape", VK_ESCAPE, A::Cancel, 0 },
        { "tab is the list's own to decide", VK_TAB, A::None, 0 },
        { "a letter", 'A', A::None, 0 },
    };
    for (const KeyCase& c : cases) {
        const ListKeys::Meaning meaning = ListKeys::Read(c.key, 5, 12);
        EXPECT_EQ(meaning.action, c.action) << c.name;
        EXPECT_EQ(meaning.rows, c.rows) << c.name;
    }
    // One less than a page of 1 would be 0 and the key would do nothing, so the step has a lower
    // limit of one row.
    EXPECT_EQ(ListKeys::Read(VK_NEXT, 1, 12).rows, 1) << "a page of one row still moves";
}

} // namespace
