/*
 * Turns a virtual key code into a row movement, a pick or a cancel, without touching a list or
 * keeping any state.
 */
#include "platform/engine/chromium/ui/ListKeys.h"

#include "platform/window/WinApi.h"

#include <algorithm>

ListKeys::Meaning ListKeys::Read(WPARAM key, int rowsShown, int count)
{
    // A page is one row less than what is shown: 10 rows move by 9, while 1 or 0 rows still move
    // by 1.
    const int page = std::max(1, rowsShown - 1);
    switch (key) {
    case VK_UP:
        return { Action::Move, -1 };
    case VK_DOWN:
        return { Action::Move, 1 };
    case VK_PRIOR:
        return { Action::Move, -page };
    case VK_NEXT:
        return { Action::Move, page };
    case VK_HOME:
        return { Action::Move, -count };
    case VK_END:
        return { Action::Move, count };
    case VK_RETURN:
    case VK_SPACE:
        return { Action::Pick };
    case VK_ESCAPE:
        return { Action::Cancel };
    default:
        return {};
    }
}
