/*
 * Chooses the pop-up's words and first weekday from a language tag. The constructor settles both
 * once, as a script and a Sunday-first flag, and the other methods only look them up. In each
 * switch the English case breaks out to the return at the end, which is also where a language
 * without its own words lands.
 */
#include "platform/engine/chromium/ui/CalendarNames.h"

#include <cstring>
#include <strings.h>

namespace {

// The language subtag, without regard to case: "zh" in "zh-CN" or "ZH_tw".
bool HasLanguage(const std::string& lang, const char* language)
{
    // The character after the match must end the subtag, so "kok" does not count as "ko". A tag
    // shorter than the language fails the comparison first, which keeps lang[length] in range.
    size_t length = std::strlen(language);
    return strncasecmp(lang.c_str(), language, length) == 0
        && (lang.size() == length || lang[length] == '-' || lang[length] == '_');
}

} // namespace

CalendarNames::CalendarNames(const std::string& lang)
{
    if (HasLanguage(lang, "zh"))
        m_script = Script::Chinese;
    else if (HasLanguage(lang, "ja"))
        m_script = Script::Japanese;
    else if (HasLanguage(lang, "ko"))
        m_script = Script::Korean;
    // Needs m_script settled above. English here also stands for languages without their own
    // words, so "fr" and "en-GB" start on Monday, while an empty tag, "en" and "en-US" start on
    // Sunday.
    m_sundayFirst = m_script != Script::English || lang.empty() || strcasecmp(lang.c_str(), "en") == 0
        || strcasecmp(lang.c_str(), "en-us") == 0 || strcasecmp(lang.c_str(), "en_us") == 0;
}

std::string CalendarNames::MonthTitle(int year, int month) const
{
    static const char* const english[] = { "January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December" };
    std::string y = std::to_string(year), m = std::to_string(month);
    switch (m_script) {
    case Script::Chinese:
    case Script::Japanese:
        return y + "年" + m + "月";
    case Script::Korean:
        return y + "년 " + m + "월";
    case Script::English:
        break;
    }
    // Adding 12 before % keeps the index from going negative for month 0, which gives December.
    return std::string(english[(month - 1 + 12) % 12]) + " " + y;
}

const std::array<std::string, 7>& CalendarNames::Weekdays() const
{
    // Static, because the caller gets a reference. The order stays Sunday first even when the week
    // starts on Monday; the layout's WeekdayOfColumn does the shifting.
    static const std::array<std::string, 7> chinese { "日", "一", "二", "三", "四", "五", "六" };
    static const std::array<std::string, 7> japanese { "日", "月", "火", "水", "木", "金", "土" };
    static const std::array<std::string, 7> korean { "일", "월", "화", "수", "목", "금", "토" };
    static const std::array<std::string, 7> english { "Su", "Mo", "Tu", "We", "Th", "Fr", "Sa" };
    switch (m_script) {
    case Script::Chinese:
        return chinese;
    case Script::Japanese:
        return japanese;
    case Script::Korean:
        return korean;
    case Script::English:
        break;
    }
    return english;
}

int CalendarNames::FirstWeekday() const
{
    return m_sundayFirst ? 0 : 1;
}

std::string CalendarNames::Today() const
{
    switch (m_script) {
    case Script::Chinese:
        return "今天";
    case Script::Japanese:
        return "今日";
    case Script::Korean:
        return "오늘";
    case Script::English:
        break;
    }
    return "Today";
}

std::string CalendarNames::Week() const
{
    switch (m_script) {
    case Script::Chinese:
        return "周";
    case Script::Japanese:
        return "週";
    case Script::Korean:
        return "주";
    case Script::English:
        break;
    }
    return "Wk";
}
