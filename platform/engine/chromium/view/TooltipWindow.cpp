/*
 * Sizes, places and maps a tip in its constructor, then draws it whenever WM_PAINT arrives. Style
 * gives measuring and drawing the same font size and wrap width, so the text fits the box computed
 * from it.
 */
#include "platform/engine/chromium/view/TooltipWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/window/WinApi.h"
#include "platform/window/XDisplayAccess.h"

#include <algorithm>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineTooltip";
constexpr int kMaxTextWidth = 400;
constexpr int kPadX = 6;
constexpr int kPadY = 4;
constexpr int kBelowPointer = 20;
constexpr uint32_t kBackground = 0xffffe1;
constexpr uint32_t kFrame = 0x767676;

TextStyle Style()
{
    TextStyle style;
    style.pixelSize = 12;
    style.width = kMaxTextWidth;
    return style;
}

} // namespace

TooltipWindow::TooltipWindow(const std::string& text, int screenX, int screenY)
    : m_text(text)
{
    TextExtent extent = TextPainter::Measure(text, Style());
    m_width = std::min(extent.width, kMaxTextWidth) + 2 * kPadX;
    m_height = extent.height + 2 * kPadY;
    Display* display = GetThreadXDisplay();
    if (!display)
        return;
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // The inner max keeps clamp's upper bound from going below its lower one when the tip is wider
    // than the screen.
    int x = std::clamp(screenX, 0, std::max(0, screenWidth - m_width));
    int y = screenY + kBelowPointer;
    // Near the bottom edge the tip flips above the pointer: on a 1080-high screen, pointer at 1060
    // and tip 24 high, 1080 + 24 passes the edge, so y becomes 1060 - 24 - 4 = 1032.
    if (y + m_height > screenHeight)
        y = std::max(0, screenY - m_height - 4);
    if (!Open(kClassName, u"", WS_POPUP, x, y, m_width, m_height))
        return;
    XSetWindowAttributes attributes {};
    // Has to precede the map, since the server looks at the flag when the window is mapped.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, m_hwnd, CWOverrideRedirect, &attributes);
    XMapRaised(display, m_hwnd);
    XFlush(display);
}

LRESULT TooltipWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT)
        Paint();
    return DefWindowProcW(m_hwnd, msg, wParam, lParam);
}

void TooltipWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(m_width, m_height);
    painter.Fill(0, 0, m_width, m_height, kBackground);
    painter.Frame(0, 0, m_width, m_height, kFrame);
    painter.Text(kPadX, kPadY, m_text, Style());
    painter.Show(m_hwnd);
}
