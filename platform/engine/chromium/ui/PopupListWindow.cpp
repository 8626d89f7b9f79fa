/*
 * Shows a column of choices and reports one index, or -1, through m_done. The constructor measures
 * the texts, fixes the size, opens the window and may already finish there. Afterwards the mouse,
 * the keys and outside calls change m_highlight and m_top, with a full repaint after each change,
 * until Finish ends it. m_top stays between 0 and the item count less m_rows, which lets Render
 * index m_items for each row without a check.
 */
#include "platform/engine/chromium/ui/PopupListWindow.h"

#include "platform/engine/CefBase.h"
#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/ListKeys.h"
#include "platform/window/WinApi.h"

#include <algorithm>
#include <cwctype>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEnginePopupList";
// Names the window for the desktop (and the tests that look for it).
constexpr char16_t kWindowName[] = u"list";
constexpr int kPadding = 8;
constexpr int kIndent = 12;
constexpr int kMaxWidth = 640;
constexpr int kScrollBar = 4;
constexpr uint32_t kBorder = 0x767676;
constexpr uint32_t kHighlight = 0x1967d2;
constexpr uint32_t kDisabled = 0x9aa0a6;

TextStyle ItemStyle(int pixelSize, bool group)
{
    TextStyle style;
    style.pixelSize = std::clamp(pixelSize, 8, 48);
    style.bold = group;
    style.wrap = false;
    return style;
}

} // namespace

PopupListWindow::PopupListWindow(
    std::vector<Item> items, int highlighted, const Placement& placement, std::function<void(int)> done)
    : m_items(std::move(items))
    , m_placement(placement)
    , m_done(std::move(done))
{
    int widest = 0;
    for (const Item& item : m_items) {
        widest = std::max(
            widest, TextPainter::Measure(item.text, ItemStyle(placement.pixelSize, item.group)).width);
        m_indentOptions = m_indentOptions || item.group;
    }
    m_rowHeight = std::max(TextPainter::Measure("Xg", ItemStyle(placement.pixelSize, false)).height + 6, 18);
    m_rows = std::min(static_cast<int>(m_items.size()), kMaxRows);
    const RECT& e = placement.element;
    int elementWidth = static_cast<int>(e.right - e.left);
    // The element's width is the lower bound and also lifts the upper one above 640 where needed,
    // so the bounds stay in order. A widest text of 100 in a list with groups gives 100 + 16 + 12
    // + 4 = 132, which a 150-pixel element stretches to 150.
    m_width = std::clamp(widest + 2 * kPadding + (m_indentOptions ? kIndent : 0) + kScrollBar, elementWidth,
        std::max(kMaxWidth, elementWidth));
    m_height = m_rows * m_rowHeight + 2;
    POINT at = placement.Below(m_width, m_height);
    m_highlight = highlighted >= 0 && highlighted < static_cast<int>(m_items.size()) ? highlighted : -1;
    // A long list opens with its chosen entry in the middle.
    if (m_highlight >= 0)
        m_top = std::clamp(m_highlight - m_rows / 2, 0, std::max(0, static_cast<int>(m_items.size()) - m_rows));
    // Either case calls done(-1) before the constructor returns, so the callback must not count on
    // its owner holding this object yet.
    if (m_items.empty() || !Open(kClassName, kWindowName, WS_POPUP | WS_VISIBLE, at.x, at.y, m_width, m_height)) {
        Finish(-1);
        return;
    }
    if (placement.takesKeyboard)
        SetFocus(m_hwnd);
}

void PopupListWindow::SetHighlight(int index)
{
    m_highlight = index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
    ScrollTo(m_highlight);
    Paint();
}

int PopupListWindow::RowAt(int y) const
{
    // The top pixel is the border. With rows of 20, y = 45 gives 44 / 20 = 2, so m_top = 5 yields
    // entry 7. y = 0 would also give row 0, as -1 / 20 rounds towards zero, hence the separate
    // test of y.
    int row = (y - 1) / m_rowHeight;
    int index = m_top + row;
    return y >= 1 && row < m_rows && index < static_cast<int>(m_items.size()) ? index : -1;
}

int PopupListWindow::Pickable(int from, int step) const
{
    for (int i = from; i >= 0 && i < static_cast<int>(m_items.size()); i += step)
        if (!m_items[static_cast<size_t>(i)].disabled)
            return i;
    return -1;
}

void PopupListWindow::ScrollTo(int index)
{
    if (index < 0)
        return;
    // Scrolls no further than needed: with 20 rows and m_top = 0, entry 25 makes m_top 6, showing
    // 6 to 25.
    if (index < m_top)
        m_top = index;
    else if (index >= m_top + m_rows)
        m_top = index - m_rows + 1;
}

void PopupListWindow::Move(int step)
{
    int count = static_cast<int>(m_items.size());
    // Without a highlight the count starts just outside the list, so a step of 1 lands on the
    // first entry and -1 on the last. The clamp stops larger steps at the ends.
    int target
        = std::clamp(m_highlight < 0 ? (step > 0 ? -1 : count) + step : m_highlight + step, 0, count - 1);
    // Looks onward from the target first, then back. With 10 entries, the last two disabled, a
    // step of 5 from entry 7 aims at 9, finds nothing there or beyond and comes back to 7.
    int found = Pickable(target, step > 0 ? 1 : -1);
    if (found < 0)
        found = Pickable(target, step > 0 ? -1 : 1);
    if (found >= 0)
        SetHighlight(found);
}

bool PopupListWindow::PickHighlighted()
{
    if (m_highlight < 0)
        return false;
    Finish(m_highlight);
    return true;
}

void PopupListWindow::JumpToLetter(char16_t letter)
{
    std::u16string lower(1, static_cast<char16_t>(std::towlower(letter)));
    int count = static_cast<int>(m_items.size());
    // Starts after the highlight and wraps, trying the highlighted entry last: of 5 entries with 3
    // lit, the order is 4, 0, 1, 2, 3. Repeating a letter thus cycles through its entries.
    for (int step = 1; step <= count; ++step) {
        int i = ((m_highlight < 0 ? -1 : m_highlight) + step) % count;
        const Item& item = m_items[static_cast<size_t>(i)];
        std::u16string text = CefString(item.text).ToString16();
        if (!item.disabled && !text.empty() && static_cast<char16_t>(std::towlower(text[0])) == lower[0]) {
            SetHighlight(i);
            return;
        }
    }
}

LRESULT PopupListWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_MOUSEMOVE: {
        int index = RowAt(GET_Y_LPARAM(lParam));
        if (index >= 0 && index != m_highlight && !m_items[static_cast<size_t>(index)].disabled) {
            m_highlight = index;
            Paint();
        }
        break;
    }
    case WM_LBUTTONUP: {
        int index = RowAt(GET_Y_LPARAM(lParam));
        if (index >= 0 && !m_items[static_cast<size_t>(index)].disabled)
            Finish(index);
        break;
    }
    case WM_MOUSEWHEEL: {
        int rows = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3;
        int last = std::max(0, static_cast<int>(m_items.size()) - m_rows);
        m_top = std::clamp(m_top + rows, 0, last);
        Paint();
        break;
    }
    case WM_KEYDOWN: {
        // Tab leaves a select's list with the highlighted choice.
        const ListKeys::Meaning meaning = wParam == VK_TAB
            ? ListKeys::Meaning { ListKeys::Action::Pick }
            : ListKeys::Read(wParam, m_rows, static_cast<int>(m_items.size()));
        // Pick with nothing highlighted passes -1, which counts as a dismissal.
        if (meaning.action == ListKeys::Action::Move)
            Move(meaning.rows);
        else if (meaning.action == ListKeys::Action::Pick)
            Finish(m_highlight);
        else if (meaning.action == ListKeys::Action::Cancel)
            Finish(-1);
        break;
    }
    case WM_CHAR:
        if (wParam > 0x20)
            JumpToLetter(static_cast<char16_t>(wParam));
        break;
    case WM_KILLFOCUS:
        // A suggestion list did not take the focus on opening, so losing it is no dismissal.
        if (m_placement.takesKeyboard)
            Finish(-1);
        break;
    case WM_DESTROY:
        m_hwnd = 0;
        Finish(-1);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PopupListWindow::Render(TextPainter& painter) const
{
    painter.Frame(0, 0, m_width, m_height, kBorder);
    for (int row = 0; row < m_rows; ++row) {
        int index = m_top + row;
        const Item& item = m_items[static_cast<size_t>(index)];
        int top = 1 + row * m_rowHeight;
        bool lit = index == m_highlight;
        if (lit)
            painter.Fill(1, top, m_width - 2 - kScrollBar, m_rowHeight, kHighlight);
        TextStyle style = ItemStyle(m_placement.pixelSize, item.group);
        int indent = m_indentOptions && !item.group ? kIndent : 0;
        style.width = m_width - 2 * kPadding - indent - kScrollBar;
        style.rgb = lit ? 0xffffff : item.disabled && !item.group ? kDisabled : 0x202124;
        int textHeight = TextPainter::Measure(item.text, style).height;
        int x = m_placement.rightToLeft ? kPadding : kPadding + indent;
        painter.Text(x, top + (m_rowHeight - textHeight) / 2, item.text, style);
    }
    int count = static_cast<int>(m_items.size());
    if (count > m_rows) {
        int track = m_height - 2;
        // With 50 entries, 20 rows and a track of 400 the thumb is 160 long; m_top = 30, the
        // furthest, puts it at 1 + 240 = 241, so it ends with the track. The minimum of 12 keeps
        // it visible in a very long list.
        int thumb = std::max(track * m_rows / count, 12);
        int at = 1 + (track - thumb) * m_top / std::max(1, count - m_rows);
        painter.Fill(m_width - 1 - kScrollBar, at, kScrollBar, thumb, 0xbdc1c6);
    }
}

void PopupListWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(m_width, m_height);
    Render(painter);
    painter.Show(m_hwnd);
}

void PopupListWindow::Finish(int index)
{
    if (!m_done)
        return;
    // Losing the focus or WM_DESTROY can follow a pick; with m_done emptied first they have
    // nothing to report and the pick stands.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(index);
}
