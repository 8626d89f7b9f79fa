// Where the parts of the calendar pop-up are for one month: the title row
// with the previous and next month buttons, the weekday row, a grid of six
// weeks (the month's first day in its weekday's column, counted from the
// week's first day), a week-number column for week pickers, and the Today
// button below. Pure layout: the window draws and hit-tests with it, and
// the tests find a day's place with it.
#pragma once

#include "platform/engine/chromium/ui/JsDialogLayout.h"

class CalendarLayout {
public:
    static constexpr int kPadding = 8;
    static constexpr int kTitleHeight = 32;
    static constexpr int kWeekdayHeight = 24;
    static constexpr int kCellWidth = 34;
    static constexpr int kCellHeight = 28;
    static constexpr int kRows = 6;
    static constexpr int kFooterHeight = 36;

    CalendarLayout(int year, int month, int firstWeekday, bool weekNumbers);

    int Width() const;
    int Height() const;
    // Blank cells before the month's first day.
    int LeadingBlanks() const { return m_blanks; }
    // The weeks the month spans (4 to 6).
    int RowsUsed() const;
    int RowOf(int day) const { return (m_blanks + day - 1) / 7; }
    // The weekday (0 Sunday) shown in a column.
    int WeekdayOfColumn(int column) const { return (m_firstWeekday + column) % 7; }
    DialogBox DayBox(int day) const;
    // The day of the month under x, y; 0 for none.
    int DayAt(int x, int y) const;
    DialogBox TitleBox() const;
    DialogBox PreviousBox() const;
    DialogBox NextBox() const;
    DialogBox WeekdayBox(int column) const;
    DialogBox WeekNumberBox(int row) const;
    DialogBox TodayBox() const;

private:
    int GridLeft() const { return kPadding + (m_weekNumbers ? kCellWidth : 0); }
    int GridTop() const { return kPadding + kTitleHeight + kWeekdayHeight; }

    int m_days;
    int m_firstWeekday;
    bool m_weekNumbers;
    int m_blanks;
};
