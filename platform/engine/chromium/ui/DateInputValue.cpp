/*
 * Translates between an input's text attributes and calendar days. The constructor parses
 * everything into day form, with weeks as their Monday or, for max, their Sunday, so that Allowed
 * and Clamp can compare plain dates. ValueFor goes the other way and puts back the week form or
 * the kept time.
 */
#include "platform/engine/chromium/ui/DateInputValue.h"

#include <cstdlib>

DateInputValue::DateInputValue(const std::string& type, const std::string& value, const std::string& min,
    const std::string& max, const std::string& step)
    : m_week(type == "week")
    , m_dateTime(type == "datetime-local")
{
    m_value = Parse(value, false);
    m_min = Parse(min, false);
    m_max = Parse(max, true);
    char* end = nullptr;
    long steps = step.empty() ? 0 : std::strtol(step.c_str(), &end, 10);
    // Text after the number, as in "1.5", voids the step. A datetime-local input's step is
    // ignored.
    if (!m_dateTime && steps > 1 && steps < 100000 && end && *end == '\0') {
        m_stepDays = steps * (m_week ? 7 : 1);
        // Without min, weeks count from the Monday of 1970-W01, which is 1969-12-29, day -3.
        m_stepBase = Calendar::DayNumber(m_min ? *m_min : m_week ? Calendar::MondayOf({ 1970, 1 }) : CalendarDate {});
    }
    size_t t = value.find('T');
    if (m_dateTime && m_value && t != std::string::npos && t + 1 < value.size())
        m_time = value.substr(t + 1);
}

std::optional<CalendarDate> DateInputValue::Parse(const std::string& text, bool end) const
{
    if (m_week) {
        std::optional<IsoWeek> week = Calendar::ParseWeek(text);
        if (!week)
            return std::nullopt;
        return Calendar::AddDays(Calendar::MondayOf(*week), end ? 6 : 0);
    }
    return Calendar::ParseDate(m_dateTime ? text.substr(0, text.find('T')) : text);
}

bool DateInputValue::Allowed(const CalendarDate& date) const
{
    long offset = Calendar::DayNumber(date) - m_stepBase;
    // A week's every day stands for the week.
    if (m_week)
        offset -= (Calendar::Weekday(date) + 6) % 7;
    return (!m_min || date >= *m_min) && (!m_max || date <= *m_max) && offset % m_stepDays == 0;
}

CalendarDate DateInputValue::Clamp(const CalendarDate& date) const
{
    if (m_min && date < *m_min)
        return *m_min;
    // When max lies before min, max is ignored, so clamping cannot return a day below min.
    if (m_max && date > *m_max && (!m_min || *m_max >= *m_min))
        return *m_max;
    return date;
}

CalendarDate DateInputValue::Start(const CalendarDate& today) const
{
    return Clamp(m_value ? *m_value : today);
}

std::string DateInputValue::ValueFor(const CalendarDate& date) const
{
    if (m_week)
        return Calendar::FormatWeek(Calendar::WeekOf(date));
    if (m_dateTime)
        return Calendar::FormatDate(date) + "T" + m_time;
    return Calendar::FormatDate(date);
}
