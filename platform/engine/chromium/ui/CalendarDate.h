// Days of the proleptic Gregorian calendar as date and week inputs use
// them: leap years, month lengths, weekdays, moving by days and months,
// ISO 8601 weeks (Monday first, week 1 holds the year's first Thursday),
// and the input values' own text forms ("2026-12-18", "2026-W51"). Pure
// arithmetic, no time zone except in Today().
#pragma once

#include <compare>
#include <optional>
#include <string>

struct CalendarDate {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1; // 1..31
    auto operator<=>(const CalendarDate&) const = default;
};

struct IsoWeek {
    int year = 1970;
    int week = 1; // 1..53
    auto operator<=>(const IsoWeek&) const = default;
};

namespace Calendar {

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 1970-01-01 (negative before it).
long DayNumber(const CalendarDate& date);
CalendarDate FromDayNumber(long days);
// 0 is Sunday, 6 Saturday.
int Weekday(const CalendarDate& date);
CalendarDate AddDays(const CalendarDate& date, int days);
// The same day of another month, or that month's last day when it is shorter.
CalendarDate AddMonths(const CalendarDate& date, int months);
IsoWeek WeekOf(const CalendarDate& date);
CalendarDate MondayOf(const IsoWeek& week);
// The local date now.
CalendarDate Today();

// "YYYY-MM-DD" (a four-digit or longer year) and "YYYY-Www"; nothing for
// any other text or a day that does not exist.
std::optional<CalendarDate> ParseDate(const std::string& text);
std::optional<IsoWeek> ParseWeek(const std::string& text);
std::string FormatDate(const CalendarDate& date);
std::string FormatWeek(const IsoWeek& week);

} // namespace Calendar
