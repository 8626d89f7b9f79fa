/*
 * Runs the calendar around one piece of state, m_cursor: its month is the month on show and its
 * day is the one the keys act on. Mouse, wheel and keys either move the cursor through MoveTo,
 * which clamps it to the input's range and repaints, or choose a day through Pick, which finishes
 * only if the input allows it. Layout is rebuilt from the cursor for each click and each paint, so
 * hit-testing matches what is drawn.
 */
#include "platform/engine/chromium/ui/DatePickerWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/DialogParts.h"
#include "platform/window/WinApi.h"

#include <algorithm>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineCalendar";
constexpr uint32_t kText = 0x202124;
constexpr uint32_t kMuted = 0x5f6368;
constexpr uint32_t kDisabled = 0xbdc1c6;
constexpr uint32_t kValueTint = 0xd2e3fc;

// Horizontal centring comes from the style's width and alignment; vertical centring is worked out
// from the measured height.
void Centred(TextPainter& painter, const DialogBox& box, const std::string& text, uint32_t rgb, bool bold = false,
    int pixelSize = 13)
{
    TextStyle style;
    style.pixelSize = pixelSize;
    style.bold = bold;
    style.rgb = rgb;
    style.width = box.width;
    style.wrap = false;
    style.align = TextStyle::Align::Centre;
    int height = TextPainter::Measure(text, style).height;
    painter.Text(box.x, box.y + (box.height - height) / 2, text, style);
}

} // namespace

DatePickerWindow::DatePickerWindow(const DateInputValue& input, const CalendarNames& names,
    const PopupPlacement& placement, const CalendarDate& today, std::function<void(const std::string&)> done)
    : PickerWindow(std::move(done))
    , m_input(input)
    , m_names(names)
    , m_today(today)
    , m_cursor(input.Start(today))
{
    // Layout reads m_input, m_names and m_cursor, so all three must be initialised by now. The
    // size is independent of the month, so it holds as the user turns pages.
    CalendarLayout layout = Layout();
    OpenBelow(kClassName, kWindowName, placement, layout.Width(), layout.Height());
}

CalendarLayout DatePickerWindow::Layout() const
{
    // Week inputs force Monday first, whatever the language, so that each row is exactly one ISO
    // week and can carry one number.
    return CalendarLayout(
        m_cursor.year, m_cursor.month, m_input.IsWeek() ? 1 : m_names.FirstWeekday(), m_input.IsWeek());
}

bool DatePickerWindow::MonthReachable(int months) const
{
    // Starts from day 1, which every month has, so the day of the cursor plays no part.
    CalendarDate first = Calendar::AddMonths({ m_cursor.year, m_cursor.month, 1 }, months);
    CalendarDate last { first.year, first.month, Calendar::DaysInMonth(first.year, first.month) };
    // With min 2026-12-18, the first of December clamps to the 18th, still in that month, but the
    // first of November also clamps to 18 December and falls outside its month.
    CalendarDate nearest = m_input.Clamp(first);
    return nearest >= first && nearest <= last && m_input.Allowed(nearest);
}

void DatePickerWindow::MoveTo(const CalendarDate& date)
{
    // The cursor can rest on a day the step rules out; it is Pick that refuses it.
    m_cursor = m_input.Clamp(date);
    Paint();
}

void DatePickerWindow::Pick(const CalendarDate& date)
{
    if (m_input.Allowed(date))
        Finish(m_input.ValueFor(date));
}

void DatePickerWindow::Click(int x, int y)
{
    CalendarLayout layout = Layout();
    // DayAt gives 0 for blank cells and for points outside the grid, which lets the buttons be
    // tried next.
    if (int day = layout.DayAt(x, y))
        Pick({ m_cursor.year, m_cursor.month, day });
    else if (layout.PreviousBox().Contains(x, y) && MonthReachable(-1))
        MoveTo(Calendar::AddMonths(m_cursor, -1));
    else if (layout.NextBox().Contains(x, y) && MonthReachable(1))
        MoveTo(Calendar::AddMonths(m_cursor, 1));
    else if (layout.TodayBox().Contains(x, y))
        Pick(m_today);
}

void DatePickerWindow::Wheel(int step)
{
    if (MonthReachable(step))
        MoveTo(Calendar::AddMonths(m_cursor, step));
}

void DatePickerWindow::Key(WPARAM key)
{
    // GetKeyState sets the high bit while the key is down, which makes the result negative.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        MoveTo(Calendar::AddDays(m_cursor, key == VK_RIGHT ? 1 : -1));
        break;
    case VK_UP:
    case VK_DOWN:
        MoveTo(Calendar::AddDays(m_cursor, key == VK_DOWN ? 7 : -7));
        break;
    case VK_PRIOR:
    case VK_NEXT:
        // No MonthReachable test here: MoveTo clamps instead. With max 2026-12-18, Page Down from
        // 10 December lands on the 18th.
        MoveTo(Calendar::AddMonths(m_cursor, (key == VK_NEXT ? 1 : -1) * (shift ? 12 : 1)));
        break;
    case VK_HOME:
        MoveTo({ m_cursor.year, m_cursor.month, 1 });
        break;
    case VK_END:
        MoveTo({ m_cursor.year, m_cursor.month, Calendar::DaysInMonth(m_cursor.year, m_cursor.month) });
        break;
    case VK_RETURN:
    case VK_SPACE:
        Pick(m_cursor);
        break;
    default:
        break;
    }
}

void DatePickerWindow::Render(TextPainter& painter) const
{
    CalendarLayout layout = Layout();
    painter.Fill(0, 0, layout.Width(), layout.Height(), 0xffffff);
    painter.Frame(0, 0, layout.Width(), layout.Height(), DialogParts::kBorder);
    // The arrows are greyed by the same test that Click applies before turning the month.
    Centred(painter, layout.PreviousBox(), "‹", MonthReachable(-1) ? kText : kDisabled, true, 22);
    Centred(painter, layout.NextBox(), "›", MonthReachable(1) ? kText : kDisabled, true, 22);
    Centred(painter, layout.TitleBox(), m_names.MonthTitle(m_cursor.year, m_cursor.month), kText, true, 14);
    for (int column = 0; column < 7; ++column)
        Centred(painter, layout.WeekdayBox(column), m_names.Weekdays()[layout.WeekdayOfColumn(column)], kMuted);
    if (m_input.IsWeek()) {
        // Column -1 lies one cell left of the grid, over the week numbers.
        Centred(painter, layout.WeekdayBox(-1), m_names.Week(), kMuted);
        for (int row = 0; row < layout.RowsUsed(); ++row) {
            // The day in the row's Monday column, or day 1 when that cell is blank. With 1 blank,
            // row 0 gives 0, raised to 1, and row 1 gives day 7.
            int day = std::max(1, row * 7 - layout.LeadingBlanks() + 1);
            int week = Calendar::WeekOf({ m_cursor.year, m_cursor.month, day }).week;
            Centred(painter, layout.WeekNumberBox(row), std::to_string(week), kMuted);
        }
    }
    const int days = Calendar::DaysInMonth(m_cursor.year, m_cursor.month);
    const std::optional<CalendarDate>& value = m_input.Value();
    for (int day = 1; day <= days; ++day) {
        CalendarDate date { m_cursor.year, m_cursor.month, day };
        DialogBox box = layout.DayBox(day);
        // For a week input the cursor lights its whole row, since any day in it picks the same
        // week.
        bool lit = m_input.IsWeek() ? layout.RowOf(day) == layout.RowOf(m_cursor.day) : day == m_cursor.day;
        // IsoWeek compares year and week together, so week 1 of another year does not match.
        bool valued = value && (m_input.IsWeek() ? Calendar::WeekOf(*value) == Calendar::WeekOf(date) : *value == date);
        // The cursor's fill wins over the value's tint when both fall on one day.
        if (lit)
            painter.Fill(box.x + 1, box.y + 1, box.width - 2, box.height - 2, DialogParts::kAccent);
        else if (valued)
            painter.Fill(box.x + 1, box.y + 1, box.width - 2, box.height - 2, kValueTint);
        // Drawn after the fill, which would otherwise cover it, and in white on a lit day, where
        // the accent colour would not show.
        if (date == m_today)
            painter.Frame(box.x + 1, box.y + 1, box.width - 2, box.height - 2, lit ? 0xffffff : DialogParts::kAccent, 2);
        Centred(painter, box, std::to_string(day), lit ? 0xffffff : m_input.Allowed(date) ? kText : kDisabled);
    }
    DialogParts::Button(painter, layout.TodayBox(), m_names.Today(), false);
}

