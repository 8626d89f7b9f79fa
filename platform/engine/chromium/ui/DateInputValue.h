// What a date, week or datetime-local input's value, min and max mean for
// the calendar pop-up, and the value a picked day gives back: a date input
// takes the day ("2026-12-18"), a week input the day's ISO week
// ("2026-W51", its range from the Monday of min's week to the Sunday of
// max's), a datetime-local input the day with the time it had
// ("2026-12-18T09:30", midnight when it had none). A step (days for a date,
// weeks for a week, counted from min, else from 1970-01-01 or 1970-W01)
// allows only the days it lands on. A value, bound or step that does not
// parse counts as absent.
#pragma once

#include "platform/engine/chromium/ui/CalendarDate.h"

#include <optional>
#include <string>

class DateInputValue {
public:
    DateInputValue(const std::string& type, const std::string& value, const std::string& min,
        const std::string& max, const std::string& step = std::string());

    bool IsWeek() const { return m_week; }
    // The value's day, if any.
    const std::optional<CalendarDate>& Value() const { return m_value; }
    bool Allowed(const CalendarDate& date) const;
    // The day the calendar starts on: the value's, else today, within the range.
    CalendarDate Start(const CalendarDate& today) const;
    CalendarDate Clamp(const CalendarDate& date) const;
    std::string ValueFor(const CalendarDate& date) const;

private:
    std::optional<CalendarDate> Parse(const std::string& text, bool end) const;

    bool m_week = false;
    bool m_dateTime = false;
    std::string m_time = "00:00";
    std::optional<CalendarDate> m_value;
    std::optional<CalendarDate> m_min;
    std::optional<CalendarDate> m_max;
    long m_stepDays = 1;
    long m_stepBase = 0; // a day number
};
