/*
 * Shared drawing and placement helpers for the engine's dialogs and pop-ups.
 */
#include "platform/engine/chromium/ui/DialogParts.h"

#include "platform/window/WinApi.h"

#include <algorithm>

namespace DialogParts {

void Button(TextPainter& painter, const DialogBox& box, const std::string& label, bool primary)
{
    painter.Fill(box.x, box.y, box.width, box.height, primary ? kAccent : 0xffffff);
    if (!primary)
        painter.Frame(box.x, box.y, box.width, box.height, kBorder);
    // Only the label style is shared; width and alignment are set here so that the text is centred
    // in the box.
    TextStyle style = JsDialogLayout::LabelStyle();
    style.width = box.width;
    style.wrap = false;
    style.align = TextStyle::Align::Centre;
    style.rgb = primary ? 0xffffff : kAccent;
    int textHeight = TextPainter::Measure(label, style).height;
    painter.Text(box.x, box.y + (box.height - textHeight) / 2, label, style);
}

void Ring(TextPainter& painter, const DialogBox& box)
{
    // Drawn outside the box, so callers need 3 free pixels around it.
    painter.Frame(box.x - 3, box.y - 3, box.width + 6, box.height + 6, kFocusRing, 2);
}

POINT CentredOver(HWND browserWindow, int width, int height)
{
    RECT screen {};
    GetWindowRect(GetDesktopWindow(), &screen);
    // The whole desktop stands in when there is no browser window to centre over.
    RECT over = screen;
    if (HWND topLevel = OwnerOf(browserWindow))
        GetWindowRect(topLevel, &over);
    LONG x = over.left + (over.right - over.left - width) / 2;
    LONG y = over.top + (over.bottom - over.top - height) / 2;
    // On a 1920-pixel screen, a 400-pixel dialog at x = 1800 moves back to 1520. The outer max
    // wins for a dialog larger than the screen, keeping its top left corner visible.
    x = std::max(screen.left, std::min(x, screen.right - width));
    y = std::max(screen.top, std::min(y, screen.bottom - height));
    return { x, y };
}

HWND OwnerOf(HWND browserWindow)
{
    // GA_ROOT climbs the parent chain, so a child window yields its top-level window.
    return browserWindow ? GetAncestor(browserWindow, GA_ROOT) : 0;
}

} // namespace DialogParts
