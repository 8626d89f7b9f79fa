/*
 * Converts between calendar dates, day counts from 1970-01-01 and ISO weeks, and reads and writes
 * their text forms. Weekday, AddDays and the week functions all work through DayNumber and
 * FromDayNumber, while AddMonths counts in months and then clips the day. The parsers check
 * ranges; the arithmetic expects a valid date.
 */
#include "platform/engine/chromium/ui/CalendarDate.h"

#include <cstdio>
#include <ctime>

namespace Calendar {

namespace {

// Digits only, all of them; -1 otherwise.
int Number(const std::string& text, size_t from, size_t length)
{
    if (from + length > text.size() || length == 0)
        return -1;
    int value = 0;
    for (size_t i = from; i < from + length; ++i) {
        // A value above 100000 takes no further digit, so it never passes 1000009 and cannot
        // overflow an int.
        if (text[i] < '0' || text[i] > '9' || value > 100000)
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int WeeksInYear(int year)
{
    // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
    int first = Weekday({ year, 1, 1 });
    // Weekdays count from Sunday as 0, so 4 is Thursday and 3 Wednesday. 2020 was a leap year that
    // began on a Wednesday and has 53 weeks.
    return first == 4 || (first == 3 && IsLeapYear(year)) ? 53 : 52;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The wrap keeps the index inside the table for a month just outside the year: 0 reads as
    // December, 13 as January.
    return month == 2 && IsLeapYear(year) ? 29 : days[(month - 1 + 12) % 12];
}

// Howard Hinnant's days-from-civil and civil-from-days.
long DayNumber(const CalendarDate& date)
{
    // Years are counted from March, which puts the leap day last. For 1970-01-01 y is 1969, era 4,
    // yearOfEra 369 and dayOfYear 306, so dayOfEra is 135080 and the result 584388 + 135080 -
    // 719468 = 0.
    long y = date.year - (date.month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yearOfEra = y - era * 400;
    long dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CalendarDate FromDayNumber(long days)
{
    days += 719468;
    // Division truncates towards zero; the offset makes it round down for negative days, so
    // dayOfEra is never negative.
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long dayOfEra = days - era * 146097;
    long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long shifted = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return { year, month, day };
}

int Weekday(const CalendarDate& date)
{
    long days = DayNumber(date);
    // 1970-01-01 was a Thursday.
    long weekday = (days + 4) % 7;
    // The remainder is negative for dates long enough before 1970: day -5 gives -1, which becomes
    // 6, a Saturday.
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

CalendarDate AddDays(const CalendarDate& date, int days)
{
    return FromDayNumber(DayNumber(date) + days);
}

CalendarDate AddMonths(const CalendarDate& date, int months)
{
    // Months counted from January of year 0. 2024-01-31 plus one month gives 24289, so year 2024
    // and month 2, and the day is clipped from 31 to 29.
    int index = date.year * 12 + (date.month - 1) + months;
    int year = index >= 0 ? index / 12 : (index - 11) / 12;
    int month = index - year * 12 + 1;
    int last = DaysInMonth(year, month);
    return { year, month, date.day > last ? last : date.day };
}

IsoWeek WeekOf(const CalendarDate& date)
{
    // The week's Thursday decides its year.
    int fromMonday = (Weekday(date) + 6) % 7;
    CalendarDate thursday = AddDays(date, 3 - fromMonday);
    long first = DayNumber({ thursday.year, 1, 1 });
    return { thursday.year, static_cast<int>((DayNumber(thursday) - first) / 7 + 1) };
}

CalendarDate MondayOf(const IsoWeek& week)
{
    CalendarDate fourth { week.year, 1, 4 }; // always in week 1
    CalendarDate monday = AddDays(fourth, -((Weekday(fourth) + 6) % 7));
    return AddDays(monday, (week.week - 1) * 7);
}

CalendarDate Today()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday };
}

std::optional<CalendarDate> ParseDate(const std::string& text)
{
    size_t dash = text.find('-');
    if (dash == std::string::npos || dash < 4 || text.size() != dash + 6 || text[dash + 3] != '-')
        return std::nullopt;
    CalendarDate date { Number(text, 0, dash), Number(text, dash + 1, 2), Number(text, dash + 4, 2) };
    // Number's -1 for anything but digits fails these tests too. The month is checked before
    // DaysInMonth uses it.
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1
        || date.day > DaysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

std::optional<IsoWeek> ParseWeek(const std::string& text)
{
    size_t dash = text.find('-');
    if (dash == std::string::npos || dash < 4 || text.size() != dash + 4 || text[dash + 1] != 'W')
        return std::nullopt;
    IsoWeek week { Number(text, 0, dash), Number(text, dash + 2, 2) };
    // Week 53 passes only in a year that has one: 2020-W53 is accepted, 2021-W53 is not.
    if (week.year < 1 || week.week < 1 || week.week > WeeksInYear(week.year))
        return std::nullopt;
    return week;
}

std::string FormatDate(const CalendarDate& date)
{
    char text[32];
    // Four digits are a minimum, so a year above 9999 comes out longer; ParseDate accepts that, as
    // it looks for the first dash.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string FormatWeek(const IsoWeek& week)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-W%02d", week.year, week.week);
    return text;
}

} // namespace Calendar
