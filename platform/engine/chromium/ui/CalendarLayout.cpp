/*
 * Turns one month into pixel boxes and back. The constructor reduces the month to its length and
 * the blank cells before day 1; DayBox and DayAt then map in opposite directions over the same
 * cell numbering. Height counts six rows whatever the month, so a window sized once fits the next
 * month too.
 */
#include "platform/engine/chromium/ui/CalendarLayout.h"

#include "platform/engine/chromium/ui/CalendarDate.h"

// The 7 keeps the left side of % from going negative: a month starting on Sunday (0) in a
// Monday-first week has (0 - 1 + 7) % 7 = 6 blanks.
CalendarLayout::CalendarLayout(int year, int month, int firstWeekday, bool weekNumbers)
    : m_days(Calendar::DaysInMonth(year, month))
    , m_firstWeekday(firstWeekday)
    , m_weekNumbers(weekNumbers)
    , m_blanks((Calendar::Weekday({ year, month, 1 }) - firstWeekday + 7) % 7)
{
}

int CalendarLayout::Width() const
{
    return GridLeft() + 7 * kCellWidth + kPadding;
}

int CalendarLayout::Height() const
{
    return GridTop() + kRows * kCellHeight + kFooterHeight + kPadding;
}

int CalendarLayout::RowsUsed() const
{
    return (m_blanks + m_days + 6) / 7;
}

DialogBox CalendarLayout::DayBox(int day) const
{
    // With 1 blank, day 18 is cell 18: column 4, row 2.
    int cell = m_blanks + day - 1;
    return { GridLeft() + (cell % 7) * kCellWidth, GridTop() + (cell / 7) * kCellHeight, kCellWidth, kCellHeight };
}

int CalendarLayout::DayAt(int x, int y) const
{
    // Tested before dividing, since division truncates toward zero and would put a point just left
    // of the grid in column 0.
    if (x < GridLeft() || y < GridTop() || x >= GridLeft() + 7 * kCellWidth || y >= GridTop() + kRows * kCellHeight)
        return 0;
    int cell = (y - GridTop()) / kCellHeight * 7 + (x - GridLeft()) / kCellWidth;
    int day = cell - m_blanks + 1;
    return day >= 1 && day <= m_days ? day : 0;
}

DialogBox CalendarLayout::TitleBox() const
{
    return { kPadding + kTitleHeight, kPadding, Width() - 2 * (kPadding + kTitleHeight), kTitleHeight };
}

DialogBox CalendarLayout::PreviousBox() const
{
    return { kPadding, kPadding, kTitleHeight, kTitleHeight };
}

DialogBox CalendarLayout::NextBox() const
{
    return { Width() - kPadding - kTitleHeight, kPadding, kTitleHeight, kTitleHeight };
}

DialogBox CalendarLayout::WeekdayBox(int column) const
{
    return { GridLeft() + column * kCellWidth, kPadding + kTitleHeight, kCellWidth, kWeekdayHeight };
}

DialogBox CalendarLayout::WeekNumberBox(int row) const
{
    return { kPadding, GridTop() + row * kCellHeight, kCellWidth, kCellHeight };
}

DialogBox CalendarLayout::TodayBox() const
{
    return { Width() - kPadding - 80, GridTop() + kRows * kCellHeight + 6, 80, kFooterHeight - 8 };
}
