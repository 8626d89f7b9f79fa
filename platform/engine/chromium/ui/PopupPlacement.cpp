/*
 * Computes a pop-up's top-left corner from the element's box, the pop-up's size and the desktop
 * window's rectangle.
 */
#include "platform/engine/chromium/ui/PopupPlacement.h"

#include "platform/window/WinApi.h"

#include <algorithm>

POINT PopupPlacement::Below(int width, int height) const
{
    RECT screen {};
    GetWindowRect(GetDesktopWindow(), &screen);
    const RECT& e = element;
    int x = rightToLeft ? static_cast<int>(e.right) - width : static_cast<int>(e.left);
    // The max keeps the bounds in order for a pop-up wider than the screen, which then starts at
    // the screen's left edge.
    x = std::clamp(x, static_cast<int>(screen.left),
        std::max(static_cast<int>(screen.left), static_cast<int>(screen.right) - width));
    int y = static_cast<int>(e.bottom);
    if (y + height > screen.bottom && e.top - height >= screen.top)
        y = static_cast<int>(e.top) - height;
    return { x, y };
}
