// What a person does with the date, week, time and colour inputs of a page
// on the test screen: the layer's own calendar, list or palette opens below
// the input (a click on its picker indicator, Alt+Down, showPicker()), and
// a day, time or colour picked with the mouse or the keys reaches the page
// with its input and change events; min and max hold; a Chinese page gets
// a Chinese calendar.
#include "platform/engine/chromium/ui/CalendarLayout.h"
#include "platform/engine/chromium/ui/ColourPickerWindow.h"

// Xlib after the engine's headers: its macros (None, Bool) break their names.
#include "PopupPageTest.h"
#include "ScreenGrab.h"

#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace {

// Opens the pickers of a page with seven inputs and checks the values that the page reports back.
// The inputs sit at fixed pixel positions, which the clicks below rely on, and send each input and
// change event with their id and value to the client. A test opens a picker with the mouse, the
// keys or a script, finds its window by name, acts on it with X events and waits for the page's
// report. Changing a position, value, min, max or step in this markup changes what the tests must
// expect.
const char* const kPage = R"HTML(<meta charset=utf-8><body style='margin:0'>
<style>input { position: absolute; height: 30px; font-size: 14px; box-sizing: border-box }</style>
<input type=date id=d value=2026-03-10 min=2026-03-05 max=2026-04-20 style='left:10px;top:10px;width:200px'>
<input type=time id=t value=09:00 step=1800 style='left:10px;top:60px;width:200px'>
<input type=color id=c value=#000000 style='left:10px;top:110px;width:60px'>
<div lang=zh-CN><input type=date id=z value=2026-12-18 style='left:220px;top:10px;width:170px'></div>
<input type=week id=w value=2026-W51 style='left:220px;top:60px;width:170px'>
<input type=month id=m value=2026-12 style='left:10px;top:160px;width:200px'>
<input type=datetime-local id=l value=2026-12-18T09:30 style='left:220px;top:160px;width:170px'>
<button id=b style='position:absolute;left:220px;top:110px;width:80px;height:30px'>pick</button>
<script>
b.onclick = () => z.showPicker();
for (const el of [d, t, c, z, w, m, l])
  for (const type of ['input', 'change'])
    el.addEventListener(type, () => QCefClient.invokeMethod(type, el.id, el.value));
</script></body>)HTML";

// Loads the page anew for each test, so each starts from the values in the markup. Coordinates are
// those of the page: the date input d spans 10 to 210 across and 10 to 40 down, so 200, 25 hits
// the indicator at its right end and 40, 25 its text part.
class PagePickerTest : public PopupPageTest {
protected:
    void SetUp() override { ShowPage(kPage); }
    // Alt+Down in the input whose field part is at x, y.
    void AltDownIn(int x, int y)
    {
        ClickPage(x, y);
        Sleep(150);
        KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        KeyCode down = XKeysymToKeycode(display, XK_Down);
        // Alt must go down before Down and come up after it, or the page gets a plain Down, which
        // steps the focused field. The events wait in Xlib's buffer until XFlush sends them.
        XTestFakeKeyEvent(display, alt, True, 0);
        XTestFakeKeyEvent(display, down, True, 0);
        XTestFakeKeyEvent(display, down, False, 0);
        XTestFakeKeyEvent(display, alt, False, 0);
        XFlush(display);
    }
    std::pair<int, int> Centre(Window window, const DialogBox& box)
    {
        return foreign.OnScreen(window, box.x + box.width / 2, box.y + box.height / 2);
    }
};

constexpr const char* kCalendar = "calendar";
constexpr const char* kColours = "colours";

TEST_F(PagePickerTest, a_day_clicked_in_the_calendar_below_the_input_reaches_the_page)
{
    ClickPage(200, 25); // the picker indicator
    Window calendar = Named(kCalendar);
    ASSERT_NE(calendar, 0u) << "no calendar";
    EXPECT_EQ(foreign.OnScreen(calendar, 0, 0), foreign.OnScreen(view, 10, 40)) << "right below the input";
    Sleep(200);
    ScreenGrab::Grab(display, calendar).SavePng("date-picker.png");
    // The :open state tells whether Chromium holds its own picker for the input open; it has to be
    // false while the calendar is on the screen.
    Run("QCefClient.invokeMethod('native-open', String(d.matches(':open')))");
    EXPECT_TRUE(client->WaitForText("s:native-open,s:false")) << "the engine's own invisible picker opened";
    // Gives the box of a day as the calendar draws it. It has to be built for the month on show,
    // since the same day falls in another cell in another month.
    CalendarLayout march(2026, 3, 0, false);
    foreign.Click(Centre(calendar, march.DayBox(12)), 1);
    EXPECT_TRUE(client->WaitForText("s:input,s:d,s:2026-03-12")) << Dump();
    EXPECT_TRUE(client->WaitForText("s:change,s:d,s:2026-03-12"));
    EXPECT_TRUE(Gone(kCalendar));
}

TEST_F(PagePickerTest, keys_move_the_day_and_the_month_within_min_and_max_and_pick)
{
    // Every case counts from 10 March. Down adds seven days, to the 17th; two page downs would
    // reach 10 May and stop at max, 20 April; Up would reach 3 March and stops at min, 5 March. A
    // null value stands for no change reported.
    PickWithKeys(
        {
            { "right takes the next day", { XK_Right, XK_Return }, "2026-03-11" },
            { "down takes the next week", { XK_Down, XK_Return }, "2026-03-17" },
            { "page down takes the next month", { XK_Next, XK_Return }, "2026-04-10" },
            { "max stops a second page down", { XK_Next, XK_Next, XK_Return }, "2026-04-20" },
            { "min stops a week back", { XK_Up, XK_space }, "2026-03-05" },
            { "end takes the month's last day", { XK_End, XK_Return }, "2026-03-31" },
            { "escape leaves the value", { XK_Right, XK_Escape }, nullptr },
        },
        "d.value = '2026-03-10'", [this] { AltDownIn(40, 25); }, kCalendar, "d");
}

TEST_F(PagePickerTest, the_keyboard_goes_back_to_the_input_after_a_pick)
{
    AltDownIn(250, 25);
    Window calendar = Named(kCalendar);
    ASSERT_NE(calendar, 0u);
    Sleep(200);
    // Saturday the 26th, in the part of the calendar beyond the page's window.
    CalendarLayout december(2026, 12, 0, false);
    std::pair<int, int> saturday = Centre(calendar, december.DayBox(26));
    // Checks that the click really lands to the right of the page's window; the calendar starts at
    // the input's left edge, 220, and reaches beyond x 400.
    ASSERT_GT(saturday.first, foreign.OnScreen(view, 400, 0).first);
    foreign.Click(saturday, 1);
    ASSERT_TRUE(client->WaitForText("s:change,s:z,s:2026-12-26")) << Dump();
    ASSERT_TRUE(Gone(kCalendar));
    // The pick itself has already sent an input event, so only a rise above this count shows that
    // the Up key reached the input.
    const int inputs = Count("s:input,s:z");
    foreign.Keys({ XK_Up }); // steps the input's focused field
    for (int waited = 0; waited < 3000 && Count("s:input,s:z") == inputs; waited += 20)
        Sleep(20);
    EXPECT_GT(Count("s:input,s:z"), inputs) << Dump();
}

TEST_F(PagePickerTest, space_on_the_focused_indicator_opens_the_calendar_not_chromiums_hidden_one)
{
    Run("d.addEventListener('blur', () => QCefClient.invokeMethod('blurred', 'd'))");
    ClickPage(150, 25); // the year
    Sleep(200);
    foreign.Keys({ XK_Tab }); // on to the indicator
    Sleep(200);
    foreign.Keys({ XK_space });
    ASSERT_NE(Named(kCalendar), 0u) << Dump();
    Run("QCefClient.invokeMethod('native-open', String(d.matches(':open')))");
    EXPECT_TRUE(client->WaitForText("s:native-open,s:false"));
    Sleep(100);
    foreign.Keys({ XK_Right, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:d,s:2026-03-11")) << Dump();
    // Once, when the calendar took the keyboard; closing the hidden picker is not heard.
    EXPECT_EQ(Count("s:blurred"), 1);
}

TEST_F(PagePickerTest, days_and_months_past_min_and_max_are_out_of_reach_of_clicks_and_the_wheel)
{
    ClickPage(200, 25);
    Window calendar = Named(kCalendar);
    ASSERT_NE(calendar, 0u);
    Sleep(200);
    CalendarLayout march(2026, 3, 0, false);
    // 2 March lies before min, 5 March, so the click must neither close the calendar nor change
    // the value; the count at the end also covers this.
    foreign.Click(Centre(calendar, march.DayBox(2)), 1);
    Sleep(300);
    EXPECT_NE(Named(kCalendar, 0), 0u) << "a day before min closed the calendar";
    foreign.Click(Centre(calendar, march.NextBox()), 1);
    Sleep(200);
    CalendarLayout april(2026, 4, 0, false);
    foreign.Click(Centre(calendar, april.DayBox(25)), 1);
    Sleep(300);
    EXPECT_NE(Named(kCalendar, 0), 0u) << "a day after max closed the calendar";
    foreign.Click(Centre(calendar, april.NextBox()), 1); // May is past max: stays in April
    Sleep(200);
    // The wheel away from the person stays in April too; towards the person it turns to March.
    auto title = Centre(calendar, april.TitleBox());
    XTestFakeMotionEvent(display, -1, title.first, title.second, 0);
    // The order matters. Button 5 asks for the month after April, which is past max, and is
    // refused; button 4 then turns back to March, where the 20th is clicked. The other way round,
    // the calendar would end in April again.
    for (unsigned button : { 5u, 4u }) {
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
        XFlush(display);
        Sleep(150);
    }
    foreign.Click(Centre(calendar, march.DayBox(20)), 1);
    EXPECT_TRUE(client->WaitForText("s:change,s:d,s:2026-03-20")) << Dump();
    EXPECT_EQ(Count("s:change,s:d"), 1);
}

TEST_F(PagePickerTest, show_picker_opens_a_chinese_calendar_for_a_chinese_page)
{
    // A script run by the host carries no user gesture, so showPicker() throws; the catch passes
    // the error's name on to the client.
    Run("try { z.showPicker(); QCefClient.invokeMethod('shown', 'yes'); }"
        " catch (e) { QCefClient.invokeMethod('shown', e.name); }");
    EXPECT_TRUE(client->WaitForText("s:shown,s:NotAllowedError")) << "showPicker without a user gesture";
    EXPECT_EQ(Named(kCalendar, 300), 0u);
    ClickPage(250, 125); // the button calls showPicker()
    Window calendar = Named(kCalendar);
    ASSERT_NE(calendar, 0u);
    Sleep(200);
    ScreenGrab::Grab(display, calendar).SavePng("date-picker-zh.png");
    foreign.Keys({ XK_Right, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:z,s:2026-12-19")) << Dump();
}

TEST_F(PagePickerTest, a_week_is_picked_from_the_calendar)
{
    AltDownIn(250, 75);
    Window calendar = Named(kCalendar);
    ASSERT_NE(calendar, 0u);
    Sleep(200);
    ScreenGrab::Grab(display, calendar).SavePng("week-picker.png");
    foreign.Keys({ XK_Down, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:w,s:2026-W52")) << Dump();
}

TEST_F(PagePickerTest, a_month_and_a_datetime_locals_day_and_time_are_picked_with_keys)
{
    AltDownIn(40, 175);
    Window months = Named("list");
    ASSERT_NE(months, 0u) << "no month list";
    Sleep(200);
    ScreenGrab::Grab(display, months).SavePng("month-list.png");
    // The input holds 2026-12, so one step down the list also crosses into the next year.
    foreign.Keys({ XK_Down, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:m,s:2027-01")) << Dump();
    ASSERT_TRUE(Gone("list"));
    // A datetime-local's day, then its time from the list that follows.
    AltDownIn(240, 175);
    ASSERT_NE(Named(kCalendar), 0u);
    Sleep(100);
    foreign.Keys({ XK_Right, XK_Return });
    ASSERT_TRUE(Gone(kCalendar));
    ASSERT_NE(Named("list"), 0u) << "no times";
    Sleep(100);
    // The list starts at the input's 09:30 and goes in quarters of an hour, so one Down gives
    // 09:45. The page hears of day and time together, in a single change event, once the time is
    // settled.
    foreign.Keys({ XK_Down, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:l,s:2026-12-19T09:45")) << Dump();
    EXPECT_EQ(Count("s:change,s:l"), 1);
    ASSERT_TRUE(Gone("list"));
    // Dismissing the times keeps the day picked with the time it had.
    AltDownIn(240, 175);
    ASSERT_NE(Named(kCalendar), 0u);
    Sleep(100);
    foreign.Keys({ XK_Right, XK_Return });
    ASSERT_TRUE(Gone(kCalendar));
    ASSERT_NE(Named("list"), 0u);
    Sleep(100);
    // Escape drops only the choice of a time: the day has moved from the 19th to the 20th, and
    // 09:45 stays from the pick before.
    foreign.Keys({ XK_Escape });
    EXPECT_TRUE(client->WaitForText("s:change,s:l,s:2026-12-20T09:45")) << Dump();
}

TEST_F(PagePickerTest, a_colour_is_picked_from_the_palette_or_typed_as_hex)
{
    ClickPage(40, 125);
    Window colours = Named(kColours);
    ASSERT_NE(colours, 0u) << "no palette";
    EXPECT_EQ(foreign.OnScreen(colours, 0, 0), foreign.OnScreen(view, 10, 140));
    Sleep(200);
    ScreenGrab::Grab(display, colours).SavePng("colour-picker.png");
    // An index into kPalette. The expected hex comes from the same entry, so the test still holds
    // if that colour is changed.
    const int blue = 21;
    foreign.Click(Centre(colours, ColourPickerWindow::SwatchBox(blue)), 1);
    std::string hex = ColourPickerWindow::Hex(ColourPickerWindow::kPalette[blue]);
    EXPECT_TRUE(client->WaitForText("s:input,s:c,s:" + hex)) << Dump();
    EXPECT_TRUE(client->WaitForText("s:change,s:c,s:" + hex));
    ASSERT_TRUE(Gone(kColours));

    ClickPage(40, 125);
    ASSERT_NE(Named(kColours), 0u);
    Sleep(200);
    // Needs xdotool installed; it types into the window that has the keyboard, 40 ms between keys.
    // The capitals come back in lower case, as a colour input reports its value.
    ASSERT_EQ(std::system("xdotool type --delay 40 '#12AB34'"), 0);
    foreign.Keys({ XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:c,s:#12ab34")) << Dump();
}

TEST_F(PagePickerTest, a_time_is_picked_from_the_list_at_the_inputs_step)
{
    ClickPage(200, 75); // the clock indicator
    Window list = Named("list");
    ASSERT_NE(list, 0u) << "no time list";
    Sleep(200);
    ScreenGrab::Grab(display, list).SavePng("time-list.png");
    // The input's step is 1800 seconds, so neighbouring entries are 30 minutes apart.
    foreign.Keys({ XK_Down, XK_Return }); // from 09:00, half an hour on
    EXPECT_TRUE(client->WaitForText("s:input,s:t,s:09:30")) << Dump();
    EXPECT_TRUE(client->WaitForText("s:change,s:t,s:09:30"));
}

} // namespace
