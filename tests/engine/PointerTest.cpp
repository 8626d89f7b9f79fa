// What a person does with the pointer in a browser window, with real X
// pointer events (XTest) on the test X server: double and triple clicks,
// modified and middle clicks, the pointer's shape over what the page shows,
// title tooltips, and the keyboard focus moving between two browsers.
#include "PageWindowTest.h"
#include "ScreenGrab.h"

#include <thread>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>

namespace {

// Polls condition on the calling thread, sleeping 20 ms after each miss. Only the sleeps count
// towards timeoutMs, so a slow condition stretches the wait: the default 5000 means up to 250
// polls, however long each takes.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look after the final sleep, so a change during it still counts; with a timeout of 0
    // this is the only check.
    return condition();
}

// Mouse events as type|detail|button|shift|ctrl|alt|meta, the selection at
// each mouseup; "at-NAME" tells where a word or an element is.
constexpr char kMousePage[] = R"(<body style='margin:0;font:24px/32px monospace'>
<p id=p style='margin:8px'>alpha beta gamma</p><p style='margin:8px'>second paragraph</p>
<script>
const report = (...args) => QCefClient.invokeMethod(...args);
for (const type of ['mousedown', 'mouseup', 'click', 'dblclick', 'auxclick'])
  addEventListener(type, (e) => {
    report('mouse', [e.type, e.detail, e.button, e.shiftKey, e.ctrlKey, e.altKey, e.metaKey].join('|'));
    if (type === 'mouseup') setTimeout(() => report('selection', getSelection().toString()));
  }, true);
const text = p.firstChild;
const range = document.createRange();
range.setStart(text, 6);
range.setEnd(text, 10);
const r = range.getBoundingClientRect();
report('at-beta', Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2));
</script></body>)";

class PointerTest : public PageWindowTest {
protected:
    // The name the pointer's current cursor was given (XFixes), "" if none.
    std::string CursorName()
    {
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image)
            return "";
        // The name may be null, which std::string must not be built from. It is copied here
        // because the XFree below releases the image it belongs to.
        std::string name = image->name ? image->name : "";
        XFree(image);
        return name;
    }
    // Looks for text as the start of the report's first value, since nothing has to follow it:
    // "mousedown|2|0|" matches whatever the modifiers are. Lines recorded earlier count too, so a
    // text must differ from what previous steps brought.
    bool Saw(const std::string& what, const std::string& text)
    {
        return client->WaitForText("s:" + what + ",s:" + text);
    }
};

TEST_F(PointerTest, a_double_click_selects_the_word_and_fires_dblclick_and_a_triple_click_the_paragraph)
{
    CefWindowHandle window = Open(client, "/mouse", kMousePage, CefRect { 0, 0, 400, 200 });
    // The page measures the middle of characters 6 to 10 of the paragraph, "beta", so the click
    // does not depend on the width of the font.
    auto [x, y] = Reported("at-beta");
    ASSERT_GT(x, 0);
    // Both clicks are sent without a pause between them, so the second press arrives with a detail
    // of 2.
    Click(window, x, y, 1, 2);
    EXPECT_TRUE(Saw("mouse", "mousedown|2|0|"));
    EXPECT_TRUE(Saw("mouse", "dblclick|2|0|"));
    // Each mouseup brings a selection report, so the first click of the pair adds one of its own;
    // the wait passes over it to the one that starts with the word.
    EXPECT_TRUE(Saw("selection", "beta"));
    // Far enough in time from the double click: a new run of three.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Click(window, x, y, 1, 3);
    EXPECT_TRUE(Saw("mouse", "mousedown|3|0|"));
    EXPECT_TRUE(Saw("selection", "alpha beta gamma"));
}

// One row of the modifier test: the key held during the click (0 for none), the X button and the
// event expected in the page. X counts buttons from 1 and the page from 0, so X button 2, the
// middle one, is seen as 1.
struct ModifiedClick {
    KeySym held;
    unsigned button;
    const char* seen; // type|detail|button|shift|ctrl|alt|meta
};

TEST_F(PointerTest, mouse_events_carry_the_held_modifiers_and_the_middle_button)
{
    CefWindowHandle window = Open(client, "/mouse", kMousePage, CefRect { 0, 0, 400, 200 });
    // All rows share one page and one growing record. Each expected text differs from everything
    // the rows before it produce, so an old line cannot satisfy a later row; keep it so when
    // adding rows.
    const ModifiedClick table[] = {
        { XK_Shift_L, 1, "click|1|0|true|false|false|false" },
        { XK_Control_L, 1, "mousedown|1|0|false|true|false|false" },
        { XK_Alt_L, 1, "click|1|0|false|false|true|false" },
        { XK_Super_L, 1, "click|1|0|false|false|false|true" },
        { 0, 2, "auxclick|1|1|false|false|false|false" },
        { XK_Shift_L, 2, "mousedown|1|1|true|false|false|false" },
    };
    for (const ModifiedClick& row : table) {
        if (row.held)
            keys.Press(row.held);
        // This point is below both lines of text, which end at about y 80, so no word is hit. The
        // page listens on its window in the capture phase and hears the click all the same.
        Click(window, 300, 150, row.button);
        // Let go before the result is looked at, so that the next row starts with no modifier
        // down.
        if (row.held)
            keys.Release(row.held);
        EXPECT_TRUE(Saw("mouse", row.seen)) << row.seen;
        // Apart in time, so no click continues the one before.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
}

// An element's id, which the page reports its position under as at-ID, and the cursor expected
// there.
struct ShapeAt {
    const char* element;
    const char* cursor; // the X cursor's name
};

// The page reports a point in each element that has an id, 10 px from its left edge and at half
// its height, so the rows need no fixed coordinates. The last element asks for a picture first and
// names help as the fallback, and the fallback is what the table expects.
TEST_F(PointerTest, the_pointer_takes_the_shape_the_page_asks_for_where_it_is)
{
    CefWindowHandle window = Open(client, "/shapes", R"(<body style='margin:0;font:16px sans-serif'>
<a id=link href='#x' style='display:block;height:20px'>a link</a>
<input id=field style='display:block;height:20px;width:200px'>
<p id=words style='margin:0;height:20px'>plain words</p>
<div id=empty style='height:20px'></div>
<div id=cross style='height:20px;cursor:crosshair'></div>
<div id=moving style='height:20px;cursor:move'></div>
<div id=refused style='height:20px;cursor:not-allowed'></div>
<div id=sizing style='height:20px;cursor:ew-resize'></div>
<div id=waiting style='height:20px;cursor:wait'></div>
<div id=hidden style='height:20px;cursor:none'></div>
<div id=image style='height:20px;cursor:url(nowhere.png) 2 2, help'></div>
<script>
for (const el of document.querySelectorAll('[id]')) {
  const r = el.getBoundingClientRect();
  QCefClient.invokeMethod('at-' + el.id, Math.round(r.left + 10), Math.round(r.top + r.height / 2));
}
</script></body>)",
        CefRect { 0, 0, 300, 240 });
    const ShapeAt table[] = {
        { "link", "pointer" },
        { "field", "text" },
        { "words", "text" },
        { "empty", "default" },
        { "cross", "crosshair" },
        { "moving", "move" },
        { "refused", "not-allowed" },
        { "sizing", "ew-resize" },
        { "waiting", "wait" },
        { "hidden", "none" },
        { "image", "help" },
    };
    for (const ShapeAt& row : table) {
        auto [x, y] = Reported(std::string("at-") + row.element);
        // Reported gives -1 for an element that sent nothing; the test then ends instead of moving
        // to a meaningless place.
        ASSERT_GT(y, 0) << row.element;
        // A move in two steps, as a hand makes it.
        MoveTo(window, x + 3, y);
        MoveTo(window, x, y);
        // The new shape reaches the X server some time after the move, hence the polling. The
        // message asks for the name once more, so it can differ from the one polled last.
        EXPECT_TRUE(Eventually([&] { return CursorName() == row.cursor; }))
            << row.element << " shows " << CursorName();
    }
}

// The mapped override-redirect top-level windows of the screen.
std::vector<Window> Popups(Display* display)
{
    // XQueryTree gives the root's children from the bottom of the stack to the top, and the result
    // keeps that order, so its last entry is the topmost pop-up.
    std::vector<Window> found;
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.override_redirect)
            found.push_back(children[i]);
    }
    // With no children the pointer stays null and there is nothing to free.
    if (children)
        XFree(children);
    return found;
}

TEST_F(PointerTest, a_title_shows_as_a_tooltip_below_the_pointer_after_a_rest_and_goes_when_it_leaves)
{
    CefWindowHandle window = Open(client, "/title", R"(<body style='margin:0'>
<div title='Room 7, classic rules' style='height:60px;background:#ccc'></div>
<div style='height:60px'></div></body>)",
        CefRect { 0, 0, 300, 150 });
    // Counted before the pointer moves, so pop-ups that were already on the screen do not matter:
    // the tooltip is one more than before, and its end brings the count back.
    const size_t before = Popups(display).size();
    // Both points are inside the titled box, which is 60 px high; the pointer comes to rest at
    // 50,30, and the tip's place is measured from there.
    MoveTo(window, 52, 30);
    MoveTo(window, 50, 30);
    ASSERT_TRUE(Eventually([&] { return Popups(display).size() == before + 1; })) << "no tooltip window";
    // A new window is put on top of its siblings, so the last entry is the tip.
    Window tip = Popups(display).back();
    XWindowAttributes attributes;
    XGetWindowAttributes(display, tip, &attributes);
    // The tip is a child of the root, so its x and y are screen coordinates; the pointer's place
    // has to be translated before the two can be compared.
    auto [pointerX, pointerY] = foreign.OnScreen(window, 50, 30);
    EXPECT_NEAR(attributes.x, pointerX, 40);
    EXPECT_GT(attributes.y, pointerY);
    EXPECT_LT(attributes.y, pointerY + 60);
    EXPECT_GT(attributes.width, 60) << "room for the text";
    // Dark text on the pale box; the picture is kept for a person to look at.
    // It paints once the server has shown it.
    auto darkPixels = [&] {
        ScreenGrab shown = ScreenGrab::Grab(display, tip);
        int dark = 0;
        // The outer 2 px on each side are left out so that a border does not count as text. A
        // pixel is dark when its lowest byte is under 0x60.
        for (int y = 2; y < shown.height - 2; ++y)
            for (int x = 2; x < shown.width - 2; ++x)
                dark += (shown.At(x, y) & 0xff) < 0x60 ? 1 : 0;
        return dark;
    };
    EXPECT_TRUE(Eventually([&] { return darkPixels() > 20; })) << "the tooltip shows no text";
    ScreenGrab::Grab(display, tip).SavePng("tooltip.png");
    // Onto a part of the page without a title: the tip goes.
    MoveTo(window, 50, 100);
    EXPECT_TRUE(Eventually([&] { return Popups(display).size() == before; })) << "the tooltip stayed";
}

// The page reports under the name in its path, so /first speaks as "first" and one page serves
// both browsers. The value report carries the whole field, not the last key.
constexpr char kFocusPage[] = R"(<body style='margin:0'><input id=i style='width:180px;height:30px'>
<script>
const report = (...args) => QCefClient.invokeMethod(...args);
const name = location.pathname.slice(1);
i.addEventListener('focus', () => report(name, 'focus', document.hasFocus()));
i.addEventListener('blur', () => report(name, 'blur', document.hasFocus()));
i.addEventListener('input', () => report(name, 'value', i.value));
addEventListener('keydown', (e) => {
  if (e.key === 'F2') report(name, 'state', document.hasFocus(), document.activeElement.id);
});
</script></body>)";

// Each browser has its own client, so their reports land in separate records. The windows do not
// overlap: the first covers y 0 to 60, the second 80 to 140.
TEST_F(PointerTest, only_the_browser_with_the_keyboard_shows_a_focused_field_and_a_click_gives_it_back)
{
    CefRefPtr<RecordingClient> second = new RecordingClient();
    CefWindowHandle first = Open(client, "/first", kFocusPage, CefRect { 0, 0, 200, 60 });
    CefWindowHandle other = Open(second, "/second", kFocusPage, CefRect { 0, 80, 200, 60 });
    ASSERT_NE(first, 0u);
    ASSERT_NE(other, 0u);
    Click(first, 50, 15);
    // Typing has to wait for the focus, because the keys go to whichever window holds the keyboard
    // and not to a named one.
    ASSERT_TRUE(client->WaitForText("s:first,s:focus,b:1"));
    keys.Type("a");
    ASSERT_TRUE(client->WaitForText("s:first,s:value,s:a"));

    Click(other, 50, 15);
    EXPECT_TRUE(second->WaitForText("s:second,s:focus,b:1"));
    // b:0 is document.hasFocus() during the blur: the whole page lost the keyboard, not just the
    // field within a page that still has it.
    EXPECT_TRUE(client->WaitForText("s:first,s:blur,b:0")) << "the first browser kept its focused field";
    keys.Type("b");
    EXPECT_TRUE(second->WaitForText("s:second,s:value,s:b"));
    // Asks again after the other browser has taken a key, to see that the first page has not won
    // the focus back meanwhile.
    client->Browser()->GetMainFrame()->ExecuteJavaScript(
        "QCefClient.invokeMethod('first', 'asked', document.hasFocus(), document.activeElement.id)", "", 1);
    EXPECT_TRUE(client->WaitForText("s:first,s:asked,b:0,s:"));

    Click(first, 50, 15);
    // The focus report of the first click is still in the record and would satisfy WaitForText at
    // once, so two are asked for. WaitForCount compares whole lines, which is why the message
    // name, all arguments and the thread are spelled out.
    EXPECT_TRUE(client->WaitForCount(
        "message QCefClient#InvokeMethodNotify [i:1,s:invokeMethod,s:first,s:focus,b:1] on ui", 2));
    EXPECT_TRUE(second->WaitForText("s:second,s:blur,b:0"));
    keys.Type("c");
    // The field still holds the "a" from before, so the new key makes it "ac".
    EXPECT_TRUE(client->WaitForText("s:first,s:value,s:ac"));
    second = nullptr;
}

} // namespace
