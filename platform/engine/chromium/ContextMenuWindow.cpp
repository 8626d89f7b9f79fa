/*
 * Shows a menu model as a popup window and reports one outcome through a callback. The constructor
 * copies the commands and labels, sizes the window from the widest label and opens it with the
 * focus. Mouse and key messages then move the highlight, which repaints the window, or end in
 * Finish, which hands over a command or -1. Painting and hit testing share the same row
 * arithmetic, so the two must change together.
 */
#include "platform/engine/chromium/ContextMenuWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/ListKeys.h"
#include "platform/window/WinApi.h"

#include <algorithm>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineMenu";
constexpr int kMinWidth = 180;
constexpr int kMaxWidth = 400;
constexpr int kTextLeft = 16;
constexpr uint32_t kHighlight = 0xe8f0fe;

// "&Debug" shows as "Debug": the ampersand marks a keyboard accelerator.
std::string ShownLabel(const std::string& label)
{
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        // An ampersand is dropped unless another follows it or it ends the label: "A && B" keeps
        // the first, drops the second and shows as "A & B".
        if (label[i] == '&' && i + 1 < label.size() && label[i + 1] != '&')
            continue;
        out.push_back(label[i]);
    }
    return out;
}

TextStyle ItemStyle(int width)
{
    TextStyle style;
    style.width = width - 2 * kTextLeft;
    style.wrap = false;
    return style;
}

} // namespace

ContextMenuWindow::ContextMenuWindow(
    CefRefPtr<CefMenuModel> model, int screenX, int screenY, std::function<void(int)> done)
    : m_done(std::move(done))
{
    int widest = 0;
    for (size_t i = 0; i < model->GetCount(); ++i) {
        m_items.push_back({ model->GetCommandIdAt(i), ShownLabel(model->GetLabelAt(i).ToString()) });
        widest = std::max(widest, TextPainter::Measure(m_items.back().label).width);
    }
    // A widest label of 100 pixels needs 132 with its margins and gets 180; one of 390 needs 422
    // and gets 400, with 368 left for the text.
    m_width = std::clamp(widest + 2 * kTextLeft, kMinWidth, kMaxWidth);
    m_height = static_cast<int>(m_items.size()) * kItemHeight + 2 * kTopPadding;
    RECT screen {};
    GetWindowRect(GetDesktopWindow(), &screen);
    // Opens up or to the left where the screen ends, as desktop menus do.
    int x = screenX + m_width > screen.right ? std::max<int>(screen.left, screenX - m_width) : screenX;
    int y = screenY + m_height > screen.bottom ? std::max<int>(screen.top, screenY - m_height) : screenY;
    // An empty model opens no window. The focus brings the key messages here, and losing it later
    // is what dismisses the menu.
    if (!m_items.empty() && Open(kClassName, kWindowName, WS_POPUP | WS_VISIBLE, x, y, m_width, m_height))
        SetFocus(m_hwnd);
}

int ContextMenuWindow::ItemAt(int x, int y) const
{
    // The padding is ruled out before the division, which rounds towards zero: y = 3 would give (3
    // - 4) / 26 = 0 and hit the first item.
    if (x < 0 || x >= m_width || y < kTopPadding)
        return -1;
    int index = (y - kTopPadding) / kItemHeight;
    return index < static_cast<int>(m_items.size()) ? index : -1;
}

int ContextMenuWindow::Moved(int rows) const
{
    // The caller makes sure that count is above zero, as the modulo and the clamp both need it.
    // With nothing highlighted (-1), a step down lands on row 0 and a step up on the last row.
    const int count = static_cast<int>(m_items.size());
    // A step wraps round at either end; longer moves stop there.
    if (rows == 1)
        return (m_highlighted + 1) % count;
    if (rows == -1)
        return m_highlighted <= 0 ? count - 1 : m_highlighted - 1;
    return std::clamp(m_highlighted + rows, 0, count - 1);
}

void ContextMenuWindow::Highlight(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    Paint();
}

LRESULT ContextMenuWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Copied because WM_DESTROY clears m_hwnd while DefWindowProcW below still needs the handle.
    HWND hwnd = m_hwnd;
    int count = static_cast<int>(m_items.size());
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_MOUSEMOVE:
        Highlight(ItemAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case WM_LBUTTONUP: {
        int index = ItemAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        Finish(index >= 0 ? m_items[static_cast<size_t>(index)].command : -1);
        break;
    }
    case WM_KEYDOWN: {
        const ListKeys::Meaning meaning = ListKeys::Read(wParam, count, count);
        if (meaning.action == ListKeys::Action::Move && count > 0)
            Highlight(Moved(meaning.rows));
        else if (meaning.action == ListKeys::Action::Pick && m_highlighted >= 0)
            Finish(m_items[static_cast<size_t>(m_highlighted)].command);
        else if (meaning.action == ListKeys::Action::Cancel)
            Finish(-1);
        break;
    }
    case WM_KILLFOCUS:
        Finish(-1);
        break;
    case WM_DESTROY:
        // Cleared before Finish so that the callback already finds the menu closed. If a command
        // was reported earlier, this Finish does nothing.
        m_hwnd = 0;
        Finish(-1);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ContextMenuWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(m_width, m_height);
    painter.Frame(0, 0, m_width, m_height, 0x9aa0a6);
    TextStyle style = ItemStyle(m_width);
    for (size_t i = 0; i < m_items.size(); ++i) {
        int top = kTopPadding + static_cast<int>(i) * kItemHeight;
        if (static_cast<int>(i) == m_highlighted)
            painter.Fill(1, top, m_width - 2, kItemHeight, kHighlight);
        // Centres the label in its row: a text 16 high starts (26 - 16) / 2 = 5 pixels below the
        // row's top.
        int textHeight = TextPainter::Measure(m_items[i].label, style).height;
        painter.Text(kTextLeft, top + (kItemHeight - textHeight) / 2, m_items[i].label, style);
    }
    painter.Show(m_hwnd);
}

void ContextMenuWindow::Finish(int command)
{
    if (!m_done)
        return;
    // The callback leaves the member before it runs, because it may close the window, and the
    // resulting WM_KILLFOCUS or WM_DESTROY calls Finish again. The explicit null is needed as a
    // moved-from std::function has no specified state.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(command);
}
