// The words of the calendar pop-up in the page's language (its `lang`):
// Chinese, Japanese and Korean pages get "2026年12月"-style month titles
// and their own one-character weekdays, every other page English; the
// week starts on Sunday where that is the custom (Chinese, Japanese,
// Korean, American English), on Monday elsewhere and always in a week
// picker (ISO weeks).
#pragma once

#include <array>
#include <string>

class CalendarNames {
public:
    explicit CalendarNames(const std::string& lang);

    std::string MonthTitle(int year, int month) const;
    // Sunday first.
    const std::array<std::string, 7>& Weekdays() const;
    // 0 is Sunday, 1 Monday.
    int FirstWeekday() const;
    std::string Today() const;
    // The heading of the week-number column.
    std::string Week() const;

private:
    enum class Script { Chinese, Japanese, Korean, English };
    Script m_script = Script::English;
    bool m_sundayFirst = true;
};
