// What a person does with the pop-ups of a page on the test screen: a
// <select> opens its list below itself, drawn by the layer, and the list is
// picked with the mouse, the keys and the wheel; an input's datalist
// suggestions follow the typing. The page sees the value and its input and
// change events.
#include "PopupPageTest.h"
#include "ScreenGrab.h"

#include <X11/extensions/XTest.h>

namespace {

// A select of 30 fruits at 10,10 (200x30) and an input with suggestions
// at 10,60; every input and change event is reported.
const char* const kPage = R"HTML(<meta charset=utf-8><body style='margin:0'>
<select id=s style='position:absolute;left:10px;top:10px;width:200px;height:30px;font-size:14px'>
</select>
<input id=i list=fruits style='position:absolute;left:10px;top:60px;width:200px;height:30px'>
<datalist id=fruits><option value=apple><option value=apricot><option value=banana></datalist>
<script>
const names = ['Apple', 'Banana', 'Cherry', '草莓 Strawberry', 'Date'];
for (let n = 0; n < 30; ++n) {
  const o = document.createElement('option');
  o.text = n < names.length ? names[n] : 'Fruit ' + n;
  o.disabled = n === 2;
  s.add(o);
}
for (const el of [s, i])
  for (const type of ['input', 'change'])
    el.addEventListener(type, () => QCefClient.invokeMethod(type, el.id, el.value));
</script></body>)HTML";

class PagePopupTest : public PopupPageTest {
protected:
    void SetUp() override { ShowPage(kPage); }
    // The list window once it shows, or 0.
    Window List(int timeoutMs = 5000) { return Named("list", timeoutMs); }
    // The centre of row `row` of the list as it shows now (rows counted
    // from the top of the list window).
    std::pair<int, int> Row(Window list, int rows, int row)
    {
        XWindowAttributes a;
        XGetWindowAttributes(display, list, &a);
        int height = (a.height - 2) / rows;
        return foreign.OnScreen(list, a.width / 2, 1 + row * height + height / 2);
    }
    bool ListGone() { return Gone("list"); }
};

TEST_F(PagePopupTest, a_select_opens_its_list_below_itself_and_a_click_picks_an_entry)
{
    ClickPage(50, 25);
    Window list = List();
    ASSERT_NE(list, 0u) << "no list";
    auto [x, y] = foreign.OnScreen(list, 0, 0);
    auto [sx, sy] = foreign.OnScreen(view, 10, 40);
    EXPECT_EQ(x, sx);
    EXPECT_EQ(y, sy) << "right below the select";
    Sleep(200);
    ScreenGrab::Grab(display, list).SavePng("select-list.png");
    foreign.Click(Row(list, 20, 3), 1);
    EXPECT_TRUE(client->WaitForText("s:change,s:s,s:草莓 Strawberry")) << Dump();
    EXPECT_TRUE(client->WaitForText("s:input,s:s,s:草莓 Strawberry"));
    EXPECT_TRUE(ListGone());
}

TEST_F(PagePopupTest, keys_move_through_a_selects_list_and_pick_or_dismiss)
{
    PickWithKeys(
        {
            { "down twice skips the disabled entry", { XK_Down, XK_Down, XK_Return }, "草莓 Strawberry" },
            { "end picks the last", { XK_End, XK_Return }, "Fruit 29" },
            { "a letter jumps to its entry", { XK_d, XK_space }, "Date" },
            { "escape leaves the value", { XK_Down, XK_Escape }, nullptr },
        },
        "s.selectedIndex = 0", [this] { ClickPage(50, 25); }, "list", "s");
}

TEST_F(PagePopupTest, the_wheel_scrolls_a_long_list)
{
    ClickPage(50, 25);
    Window list = List();
    ASSERT_NE(list, 0u);
    Sleep(100);
    auto first = Row(list, 20, 0);
    XTestFakeMotionEvent(display, -1, first.first, first.second, 0);
    XTestFakeButtonEvent(display, 5, True, 0);
    XTestFakeButtonEvent(display, 5, False, 0);
    XFlush(display);
    Sleep(200);
    foreign.Click(first, 1); // three rows further down now
    EXPECT_TRUE(client->WaitForText("s:change,s:s,s:草莓 Strawberry"));
}

TEST_F(PagePopupTest, suggestions_of_a_datalist_follow_the_typing_and_a_click_takes_one)
{
    ClickPage(50, 75);
    Sleep(200);
    foreign.Keys({ XK_a, XK_p });
    // The list of "a" gives way to the list of "ap": the latter is the one to look at.
    ASSERT_TRUE(client->WaitForText("s:input,s:i,s:ap"));
    Sleep(300);
    Window list = List();
    ASSERT_NE(list, 0u) << "no suggestions";
    ScreenGrab::Grab(display, list).SavePng("datalist-list.png");
    XWindowAttributes a;
    XGetWindowAttributes(display, list, &a);
    EXPECT_GT(a.height, 2);
    foreign.Click(Row(list, 2, 1), 1);
    EXPECT_TRUE(client->WaitForText("s:change,s:i,s:apricot"));
    EXPECT_TRUE(ListGone());
}

TEST_F(PagePopupTest, down_and_enter_take_a_suggestion_while_the_field_keeps_the_keyboard)
{
    ClickPage(50, 75);
    Sleep(200);
    foreign.Keys({ XK_b });
    ASSERT_NE(List(), 0u);
    foreign.Keys({ XK_Down, XK_Return });
    EXPECT_TRUE(client->WaitForText("s:change,s:i,s:banana")) << Dump();
    EXPECT_TRUE(ListGone());
}

} // namespace
