// The engine's own calendar pop-up for a page's date, week and
// datetime-local inputs: a borderless window right below the element with
// the month's title (in the page's language) between the previous and
// next month buttons, the weekdays, the days (today ringed, the input's day
// tinted, the day the keyboard is on filled, days outside min and max or
// off the step greyed and not pickable), week numbers for a week input,
// and a Today button. A click on a day picks it, the wheel turns the
// months; Left and Right move a day, Up and Down a week, Page Up and Page
// Down a month (with Shift a year), Home and End to the month's ends,
// Enter or Space picks, Escape or losing the focus dismisses. Lives on the
// engine UI thread.
#pragma once

#include "platform/engine/chromium/ui/CalendarLayout.h"
#include "platform/engine/chromium/ui/CalendarNames.h"
#include "platform/engine/chromium/ui/DateInputValue.h"
#include "platform/engine/chromium/ui/PickerWindow.h"

#include <functional>
#include <string>

class DatePickerWindow : public PickerWindow {
public:
    static constexpr const char16_t* kWindowName = u"calendar";

    // done(value) runs once: the picked day as the input's value, or an
    // empty text when dismissed.
    DatePickerWindow(const DateInputValue& input, const CalendarNames& names, const PopupPlacement& placement,
        const CalendarDate& today, std::function<void(const std::string&)> done);
    // The month on show and its layout.
    CalendarLayout Layout() const;
    const CalendarDate& Cursor() const { return m_cursor; }

private:
    void Render(TextPainter& painter) const override;
    void Click(int x, int y) override;
    void Key(WPARAM key) override;
    void Wheel(int step) override;
    void MoveTo(const CalendarDate& date);
    void Pick(const CalendarDate& date);
    // Whether any day of the month `months` away from the one on show is allowed.
    bool MonthReachable(int months) const;

    const DateInputValue m_input;
    const CalendarNames m_names;
    const CalendarDate m_today;
    CalendarDate m_cursor;
};
