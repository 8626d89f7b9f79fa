// The calendar pop-up's date rules: leap years, weekdays, ISO weeks, moving
// by months, the month grid starting on Sunday or Monday, the input values'
// text forms and ranges, and the page language's words.
#include "platform/engine/chromium/ui/CalendarDate.h"
#include "platform/engine/chromium/ui/CalendarLayout.h"
#include "platform/engine/chromium/ui/CalendarNames.h"
#include "platform/engine/chromium/ui/DateInputValue.h"

#include <gtest/gtest.h>

namespace {

TEST(CalendarDateTest, leap_years_and_month_lengths)
{
    struct Case {
        int year;
        bool leap;
    };
    // The century years tell the full rule from a plain division by 4: 1900 and 2100 are not leap
    // years, while 1600 and 2000 divide by 400 and are.
    for (const Case& c : { Case { 2024, true }, Case { 2026, false }, Case { 1900, false }, Case { 2000, true },
             Case { 2100, false }, Case { 1600, true } }) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(Calendar::IsLeapYear(c.year), c.leap);
        EXPECT_EQ(Calendar::DaysInMonth(c.year, 2), c.leap ? 29 : 28);
    }
    EXPECT_EQ(Calendar::DaysInMonth(2026, 4), 30);
    EXPECT_EQ(Calendar::DaysInMonth(2026, 12), 31);
}

TEST(CalendarDateTest, weekdays_day_numbers_and_iso_weeks)
{
    struct Case {
        CalendarDate date;
        int weekday; // 0 Sunday
        IsoWeek week;
    };
    // An ISO week belongs to the year that holds its Thursday. For 2021-01-03 that Thursday is
    // 2020-12-31, hence 2020-W53; for 2024-12-30 it is 2025-01-02, hence 2025-W01. The 1969 row
    // covers a date before 1970, and 2000-03-01 the day after a century year's leap day.
    const Case cases[] = {
        { { 1970, 1, 1 }, 4, { 1970, 1 } },
        { { 2026, 12, 18 }, 5, { 2026, 51 } },
        { { 2024, 2, 29 }, 4, { 2024, 9 } },
        { { 2021, 1, 3 }, 0, { 2020, 53 } }, // a Sunday still in the last year's week 53
        { { 2024, 12, 30 }, 1, { 2025, 1 } }, // a Monday already in the next year's week 1
        { { 2026, 1, 1 }, 4, { 2026, 1 } },
        { { 1969, 12, 31 }, 3, { 1970, 1 } },
        { { 2000, 3, 1 }, 3, { 2000, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Calendar::FormatDate(c.date));
        EXPECT_EQ(Calendar::Weekday(c.date), c.weekday);
        EXPECT_EQ(Calendar::WeekOf(c.date), c.week);
        // Turning a date into its day number and back must give the same date, on both sides of
        // 1970.
        EXPECT_EQ(Calendar::FromDayNumber(Calendar::DayNumber(c.date)), c.date);
        // MondayOf and WeekOf must undo each other even when the Monday lies in the calendar year
        // before the week's own: 2025-W01 starts on 2024-12-30.
        CalendarDate monday = Calendar::MondayOf(c.week);
        EXPECT_EQ(Calendar::Weekday(monday), 1);
        EXPECT_EQ(Calendar::WeekOf(monday), c.week);
    }
    EXPECT_EQ(Calendar::AddDays({ 2024, 2, 28 }, 1), (CalendarDate { 2024, 2, 29 }));
    EXPECT_EQ(Calendar::AddDays({ 2026, 12, 31 }, 1), (CalendarDate { 2027, 1, 1 }));
    // A day the target month lacks becomes that month's last day rather than running over into the
    // next: 31 January plus one month is 28 February, and in leap year 2024 31 March minus one is
    // 29 February.
    EXPECT_EQ(Calendar::AddMonths({ 2026, 1, 31 }, 1), (CalendarDate { 2026, 2, 28 }));
    EXPECT_EQ(Calendar::AddMonths({ 2024, 3, 31 }, -1), (CalendarDate { 2024, 2, 29 }));
    // Thirteen months back crosses two year ends: January 2026 to December 2025, then twelve more
    // to December 2024.
    EXPECT_EQ(Calendar::AddMonths({ 2026, 1, 15 }, -13), (CalendarDate { 2024, 12, 15 }));
}

TEST(CalendarDateTest, input_texts_parse_and_format)
{
    EXPECT_EQ(Calendar::ParseDate("2026-12-18"), (CalendarDate { 2026, 12, 18 }));
    EXPECT_EQ(Calendar::ParseDate("12026-01-02"), (CalendarDate { 12026, 1, 2 }));
    // In order: no text, a leap day in a common year, month 13, a one-digit month, a two-digit
    // year, a time after the date, and a letter in the year. Years of more than four digits are
    // accepted, as the line above shows.
    for (const char* wrong : { "", "2026-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026-01-01T00:00", "x026-01-01" })
        EXPECT_FALSE(Calendar::ParseDate(wrong)) << wrong;
    // A year has 53 ISO weeks when it starts on a Thursday, or on a Wednesday if it is a leap
    // year. 2020 is the second kind; 2025 also starts on a Wednesday but is no leap year.
    EXPECT_EQ(Calendar::ParseWeek("2020-W53"), (IsoWeek { 2020, 53 }));
    EXPECT_EQ(Calendar::ParseWeek("2026-W53"), (IsoWeek { 2026, 53 })) << "2026 starts on a Thursday";
    EXPECT_FALSE(Calendar::ParseWeek("2025-W53")) << "2025 has 52 weeks";
    EXPECT_FALSE(Calendar::ParseWeek("2026-W00"));
    EXPECT_EQ(Calendar::FormatDate({ 987, 3, 4 }), "0987-03-04");
    EXPECT_EQ(Calendar::FormatWeek({ 2026, 5 }), "2026-W05");
}

TEST(CalendarDateTest, the_month_grid_starts_on_the_weeks_first_day)
{
    struct Case {
        int year, month, firstWeekday;
        int blanks, rows;
    };
    // Blanks are the days from the grid's first weekday to the 1st, and rows are blanks plus month
    // length, divided by 7 and rounded up. August 2026 from Sunday has 6 blanks, and 6 + 31 = 37
    // cells need 6 rows; February 2026 from Monday has 6 + 28 = 34 cells and needs 5.
    const Case cases[] = {
        { 2026, 2, 0, 0, 4 }, // February 2026 starts on a Sunday: four full weeks
        { 2026, 2, 1, 6, 5 }, // the same month with Monday first
        { 2026, 6, 1, 0, 5 }, // June 2026 starts on a Monday
        { 2026, 6, 0, 1, 5 },
        { 2026, 8, 0, 6, 6 }, // August 2026 starts on a Saturday: six weeks
        { 2024, 2, 0, 4, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " from " + std::to_string(c.firstWeekday));
        CalendarLayout layout(c.year, c.month, c.firstWeekday, false);
        EXPECT_EQ(layout.LeadingBlanks(), c.blanks);
        EXPECT_EQ(layout.RowsUsed(), c.rows);
        for (int day : { 1, 15, Calendar::DaysInMonth(c.year, c.month) }) {
            DialogBox box = layout.DayBox(day);
            // Drawing and clicking must agree: the middle of a day's box has to lead back to that
            // day.
            EXPECT_EQ(layout.DayAt(box.x + box.width / 2, box.y + box.height / 2), day);
            // The column is worked out from the box's left edge, so this ties the weekday heading
            // above a day to the day's real weekday, whichever day the week starts on.
            EXPECT_EQ(layout.WeekdayOfColumn((box.x - CalendarLayout::kPadding) / CalendarLayout::kCellWidth),
                Calendar::Weekday({ c.year, c.month, day }));
        }
        // A point outside the days gives 0, which is no day of a month.
        EXPECT_EQ(layout.DayAt(layout.TitleBox().x, layout.TitleBox().y), 0);
    }
}

TEST(CalendarDateTest, input_values_ranges_and_picked_values)
{
    DateInputValue date("date", "2026-03-10", "2026-03-05", "2026-04-20");
    EXPECT_FALSE(date.Allowed({ 2026, 3, 4 }));
    EXPECT_TRUE(date.Allowed({ 2026, 4, 20 }));
    // Start uses the date passed in only when the input has no usable value. Without a value a
    // date before min moves up to min, and a value that does not parse counts as none.
    EXPECT_EQ(date.Start({ 2030, 1, 1 }), (CalendarDate { 2026, 3, 10 }));
    EXPECT_EQ(date.ValueFor({ 2026, 3, 12 }), "2026-03-12");
    EXPECT_EQ(DateInputValue("date", "", "2026-03-05", "").Start({ 2026, 1, 1 }), (CalendarDate { 2026, 3, 5 }));
    EXPECT_EQ(DateInputValue("date", "bad", "", "").Start({ 2026, 1, 1 }), (CalendarDate { 2026, 1, 1 }));

    DateInputValue week("week", "2026-W51", "2026-W50", "2026-W52");
    EXPECT_TRUE(week.IsWeek());
    // A week input stands for its Monday, and its limits cover whole weeks: max 2026-W52 runs from
    // 21 to 27 December.
    EXPECT_EQ(week.Value(), (CalendarDate { 2026, 12, 14 }));
    EXPECT_TRUE(week.Allowed({ 2026, 12, 27 })) << "the Sunday of max's week";
    EXPECT_FALSE(week.Allowed({ 2026, 12, 28 }));
    // ValueFor names the week even outside the limits. The Thursday of the week around 2027-01-02
    // is 2026-12-31, so the year in the text is 2026.
    EXPECT_EQ(week.ValueFor({ 2027, 1, 2 }), "2026-W53");

    // Steps count from min: 5, 8 and 11 March fit a step of 3, while 9 March is 4 days on.
    DateInputValue everyThird("date", "", "2026-03-05", "", "3");
    EXPECT_TRUE(everyThird.Allowed({ 2026, 3, 8 }));
    EXPECT_FALSE(everyThird.Allowed({ 2026, 3, 9 }));
    // Without a min the steps count from 1970-01-01, so a step of 7 allows Thursdays only.
    DateInputValue weekly("date", "", "", "", "7");
    EXPECT_TRUE(weekly.Allowed({ 2026, 12, 17 })) << "a Thursday, as 1970-01-01 was";
    EXPECT_FALSE(weekly.Allowed({ 2026, 12, 18 }));
    // For weeks the step counts weeks, and all days of a week share one answer: from W01, W03 is
    // allowed from Monday to Sunday and W02 is not.
    DateInputValue fortnightly("week", "", "2026-W01", "", "2");
    EXPECT_TRUE(fortnightly.Allowed({ 2026, 1, 18 })) << "the Sunday of week 2026-W03";
    EXPECT_FALSE(fortnightly.Allowed({ 2026, 1, 5 })) << "the Monday of week 2026-W02";
    EXPECT_FALSE(fortnightly.Allowed({ 2026, 1, 11 })) << "the Sunday of week 2026-W02";
    EXPECT_TRUE(DateInputValue("date", "", "", "", "any").Allowed({ 2026, 1, 2 }));

    DateInputValue local("datetime-local", "2026-12-18T09:30", "", "");
    EXPECT_EQ(local.Value(), (CalendarDate { 2026, 12, 18 }));
    // Picking another day keeps the time already in the value; with no value the time is midnight.
    EXPECT_EQ(local.ValueFor({ 2026, 12, 19 }), "2026-12-19T09:30");
    EXPECT_EQ(DateInputValue("datetime-local", "", "", "").ValueFor({ 2026, 1, 2 }), "2026-01-02T00:00");
}

TEST(CalendarDateTest, the_pages_language_names_months_and_weekdays)
{
    struct Case {
        const char* lang;
        const char* title;
        const char* sunday;
        int firstWeekday;
    };
    // The words and the first weekday are chosen separately: "de" gets the English words but
    // starts on Monday, as "en-GB" does.
    const Case cases[] = {
        { "zh-CN", "2026年12月", "日", 0 },
        { "zh", "2026年12月", "日", 0 },
        { "ja-JP", "2026年12月", "日", 0 },
        { "ko", "2026년 12월", "일", 0 },
        { "en-US", "December 2026", "Su", 0 },
        { "en-GB", "December 2026", "Su", 1 },
        { "de", "December 2026", "Su", 1 },
        { "", "December 2026", "Su", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        CalendarNames names(c.lang);
        EXPECT_EQ(names.MonthTitle(2026, 12), c.title);
        // Index 0 is Sunday even where the week starts on Monday, so whoever draws the headings
        // has to shift by FirstWeekday.
        EXPECT_EQ(names.Weekdays()[0], c.sunday);
        EXPECT_EQ(names.FirstWeekday(), c.firstWeekday);
    }
}

} // namespace
