// Typing Chinese into a page through a real X input method: fcitx5 with
// the Rime pinyin engine runs on the tests' own X server (the
// input-method fixture), keys are typed with xdotool into a browser
// window of the engine, and the page records what it saw. The cases take
// turns, since they share the one input-method server.
#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A text field at a known place; the page reports its composition events,
// input events and keys.
constexpr char kFieldPage[] = R"(<!doctype html><meta charset=utf-8>
<body style='margin:0;background:#fff'>
<input id=field style='position:absolute;left:20px;top:30px;width:300px;height:40px;
  font:24px sans-serif;color:#000;border:1px solid #888;padding:0 4px;outline:none'>
<button id=button style='position:absolute;left:20px;top:100px;width:100px;height:30px'>b</button>
<textarea id=area style='position:absolute;left:20px;top:150px;width:300px;height:90px;
  font:24px/30px sans-serif;border:1px solid #888;padding:0 4px;resize:none'></textarea>
<script>
for (const type of ['compositionstart', 'compositionupdate', 'compositionend'])
  document.addEventListener(type, (e) => QCefClient.invokeMethod('ime', e.type, e.data, e.target.value), true);
document.addEventListener('input', (e) => QCefClient.invokeMethod('input', e.inputType, e.target.value), true);
document.addEventListener('keydown', (e) => QCefClient.invokeMethod('keydown', e.key));
// After the renderer script's own report of the focus (its timer was set
// first), so the window's input context is ready when this arrives.
document.addEventListener('focusin', (e) => setTimeout(() => QCefClient.invokeMethod('focused', e.target.id), 0));
// After the window took the X input focus for the click.
let downs = 0;
document.addEventListener('mousedown', () => QCefClient.invokeMethod('down', ++downs));
</script></body>)";

class InputMethodTest : public RecordingEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the input-method test X server";
        RecordingEngineTest::SetUp();
        server.Serve("/field", kFieldPage);
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(parent), CefRect { 0, 0, 400, 300 });
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, client, server.Url("/field"), CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + server.Url("/field")));
        window = client->Browser()->GetHost()->GetWindowHandle();
        ASSERT_NE(window, 0u);
    }

    void TearDown() override
    {
        // The other cases want the server's preedit on the spot.
        if (m_restoreOnTheSpot)
            Method("stop-method") && Method("start-method");
        if (HasFailure())
            for (const std::string& line : client->Lines())
                if (line.find("invokeMethod") != std::string::npos)
                    std::cerr << "page: " << line << "\n";
        RecordingEngineTest::TearDown();
    }

    // Clicks at x, y of the window and waits until the window has the X
    // input focus and, when an element with that id takes the page's focus,
    // until the page told the window; `warm`: see WarmUp.
    void Click(int x, int y, const std::string& id = "", bool warm = false)
    {
        foreign.Click(foreign.OnScreen(window, x, y), 1);
        ASSERT_TRUE(client->WaitForText("s:down,i:" + std::to_string(++m_clicks) + "]"));
        if (!id.empty()) {
            ASSERT_TRUE(client->WaitForCount(
                "message QCefClient#InvokeMethodNotify [i:1,s:invokeMethod,s:focused,s:" + id + "] on ui",
                ++m_focused[id]))
                << id << " got no focus";
        }
        if (warm)
            WarmUp("");
    }

    // Lines of the page's reports that contain text.
    int Seen(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : client->Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }
    bool SeenMore(const std::string& text, int than, int timeoutMs = 10000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (Seen(text) > than)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // fcitx5 turns Rime on for a new input context a moment after the
    // context got the focus, and a key typed before passes as it is: types
    // "a" into the field holding `value` until the server composes it, then
    // drops that composition. Each "a" is waited for until it shows, typed
    // or composed: one taken for lost while it was on its way left the
    // field holding more than `value`.
    void WarmUp(const std::string& value)
    {
        const std::string typed = "s:input,s:insertText,s:" + value + "a]";
        const std::string composed = "s:input,s:insertCompositionText,s:" + value + "a]";
        for (int attempt = 0; attempt < 20; ++attempt) {
            int plain = Seen(typed);
            int composedBefore = Seen(composed);
            int dropped = Seen("s:ime,s:compositionend,s:,s:" + value + "]");
            Type("a");
            for (int waited = 0; waited < 5000 && Seen(composed) == composedBefore && Seen(typed) == plain;
                 waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Seen(composed) > composedBefore) {
                Keys("Escape");
                ASSERT_TRUE(SeenMore("s:ime,s:compositionend,s:,s:" + value + "]", dropped));
                return;
            }
            if (Seen(typed) > plain)
                Keys("BackSpace");
        }
        FAIL() << "the input method never composed";
    }
    void ClickField()
    {
        Click(200, 50, "field", m_serverComposes && !m_warmed);
        m_warmed = true;
    }

    // The input-method fixture's command: stop-method, start-method [style].
    static bool Method(const std::string& action)
    {
        const char* fixture = std::getenv("ZUMBRA_TEST_INPUT_METHOD");
        EXPECT_NE(fixture, nullptr) << "run through ctest: the input-method fixture restarts the server";
        return fixture && std::system((std::string(fixture) + " " + action).c_str()) == 0;
    }
    void UseOverTheSpotMethod()
    {
        m_restoreOnTheSpot = true;
        m_serverComposes = false;
        ASSERT_TRUE(Method("stop-method") && Method("start-method over-the-spot"));
    }

    // Real key presses, as a person makes them (xdotool uses XTest).
    static void Xdotool(const std::string& arguments)
    {
        std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void Type(const std::string& text) { Xdotool("type --delay 40 " + text); }
    static void Keys(const std::string& keys) { Xdotool("key --delay 40 " + keys); }

    // The window's pixels in the rectangle, as 0xRRGGBB rows.
    std::vector<std::vector<unsigned long>> Pixels(int x, int y, int width, int height)
    {
        std::vector<std::vector<unsigned long>> rows;
        XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return rows;
        for (int row = 0; row < height; ++row) {
            rows.emplace_back();
            for (int column = 0; column < width; ++column)
                rows.back().push_back(XGetPixel(image, column, row) & 0xffffff);
        }
        XDestroyImage(image);
        return rows;
    }
    static bool Dark(unsigned long rgb)
    {
        return ((rgb >> 16) & 0xff) < 0x70 && ((rgb >> 8) & 0xff) < 0x70 && (rgb & 0xff) < 0x70;
    }
    // Whether the dark pixels of the field's text area include a horizontal
    // line as wide as all of them together: the composition's underline.
    // Glyphs of plain letters never make one.
    bool FieldTextIsUnderlined()
    {
        auto rows = Pixels(24, 34, 290, 34);
        int left = 10000;
        int right = -1;
        for (const auto& row : rows)
            for (int x = 0; x < static_cast<int>(row.size()); ++x)
                if (Dark(row[x])) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right - left < 20)
            return false;
        for (const auto& row : rows) {
            int run = 0;
            int longest = 0;
            for (int x = left; x <= right; ++x) {
                run = Dark(row[x]) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= (right - left) * 8 / 10)
                return true;
        }
        return false;
    }
    bool BecomesUnderlined()
    {
        for (int waited = 0; waited < 3000; waited += 50) {
            if (FieldTextIsUnderlined())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // fcitx5's candidate window once it is mapped, or 0.
    Window ShownCandidateWindow()
    {
        Window found = 0;
        for (int waited = 0; waited < 3000 && !found; waited += 50) {
            found = CandidateWindow();
            if (!found)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return found;
    }
    // Its top-left corner on the screen.
    std::pair<int, int> CandidatePlace()
    {
        XWindowAttributes attributes {};
        Window candidates = ShownCandidateWindow();
        if (!candidates || !XGetWindowAttributes(display, candidates, &attributes))
            return { -1, -1 };
        return { attributes.x, attributes.y };
    }

    // fcitx5's candidate window, mapped, or 0.
    Window CandidateWindow()
    {
        Window root = 0;
        Window parentWindow = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parentWindow, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            XClassHint hint {};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                && XGetClassHint(display, children[i], &hint)) {
                if (hint.res_class && std::string(hint.res_class) == "fcitx")
                    found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    ForeignWindow foreign;
    Display* const display = foreign.display;
    const Window parent = foreign.parent;
    CefWindowHandle window = 0;
    LoopbackHttpServer server;
    bool m_restoreOnTheSpot = false;
    bool m_serverComposes = true; // the page shows the server's preedit
    bool m_warmed = false;
    int m_clicks = 0;
    std::map<std::string, int> m_focused;
};

TEST_F(InputMethodTest, pinyin_typed_into_a_field_composes_underlined_there_and_commits_chinese_text)
{
    ClickField();
    int keys = Seen("s:keydown");
    Type("nihao");
    ASSERT_TRUE(client->WaitForText("s:ime,s:compositionupdate,s:n,s:]")) << "no composition began";
    // The field's value still has the text before each update.
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionupdate,s:ni hao,s:ni ha]"));
    EXPECT_TRUE(BecomesUnderlined()) << "the composition is not shown underlined in the field";

    // The candidate window sits at the caret, just below the field's text
    // line: the field is at 20,30 (300x40) in the window.
    auto [x, y] = CandidatePlace();
    ASSERT_NE(x, -1) << "the input method shows no candidate window";
    auto [fieldLeft, fieldTop] = foreign.OnScreen(window, 20, 30);
    EXPECT_GE(x, fieldLeft);
    EXPECT_LE(x, fieldLeft + 300);
    EXPECT_GE(y, fieldTop + 30) << "the candidate window covers the text line";
    EXPECT_LE(y, fieldTop + 40 + 40) << "the candidate window is far below the caret";

    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:你好]"));
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:你好,s:你好]"));
    EXPECT_EQ(Seen("s:keydown"), keys) << "a key the input method took reached the page";

    // A second word goes after the first, and so does the candidate window
    // (two 24-pixel characters to the right).
    Type("zhongwen");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:你好zhong wen]"));
    EXPECT_GE(CandidatePlace().first, x + 40) << "the candidate window stayed where the first word began";
    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:中文,s:你好中文]"));
}

TEST_F(InputMethodTest, the_candidate_window_follows_the_caret_to_the_next_line_of_a_textarea)
{
    Click(200, 170, "area", true);
    Type("nihao");
    auto [firstX, firstY] = CandidatePlace();
    ASSERT_NE(firstX, -1) << "the input method shows no candidate window";
    Keys("space");
    ASSERT_TRUE(client->WaitForText("s:ime,s:compositionend,s:你好,s:你好]"));
    Keys("Return");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertLineBreak,s:你好\n]"));
    Type("ni");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:你好\nni]"));
    // One 30-pixel line lower, back at the line's start.
    auto [secondX, secondY] = CandidatePlace();
    EXPECT_GE(secondY, firstY + 25);
    EXPECT_LE(secondY, firstY + 35);
    EXPECT_LE(secondX, firstX + 5);
}

TEST_F(InputMethodTest, a_composition_deleted_to_nothing_is_cancelled_and_commits_nothing)
{
    ClickField();
    const std::string dropped = "s:ime,s:compositionend,s:,s:]";
    int drops = Seen(dropped);
    int inserts = Seen("s:insertText");
    Type("ni");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:ni]"));
    Keys("BackSpace BackSpace");
    EXPECT_TRUE(SeenMore(dropped, drops));
    // Escape drops a composition too.
    Type("zh");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:zh]"));
    Keys("Escape");
    EXPECT_TRUE(SeenMore(dropped, drops + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Seen("s:insertText"), inserts) << "text was committed";
}

TEST_F(InputMethodTest, keys_reach_the_page_unchanged_while_no_text_field_has_the_focus)
{
    Click(70, 115, "button");
    Type("n");
    EXPECT_TRUE(client->WaitForText("s:keydown,s:n]"));
    EXPECT_FALSE(client->WaitForText("s:compositionstart", 300)) << "a button took part in a composition";

    ClickField();
    Type("ni");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:ni]"))
        << "the field got no composition";
}

TEST_F(InputMethodTest, a_restarted_input_method_server_is_taken_up_by_a_window_that_was_open)
{
    // Once the field's input context answered (a server that dies while it
    // answers a request leaves Xlib waiting for good).
    ClickField();
    ASSERT_TRUE(Method("stop-method"));
    // Without a server, keys type as they are.
    Type("ab");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:ab"));

    // The fixture's probe took the keyboard focus for a moment; the field
    // kept the page's.
    ASSERT_TRUE(Method("start-method"));
    Click(200, 50);
    WarmUp("ab");
    Type("nihao");
    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:你好,s:ab你好]"));
}

// fcitx5's own default: the server draws the preedit in its window at the
// caret, and only the commit reaches the page.
TEST_F(
    InputMethodTest, a_server_that_draws_the_preedit_itself_shows_it_at_the_caret_and_commits_into_the_field)
{
    UseOverTheSpotMethod();
    ClickField();
    // As WarmUp, with the preedit in the server's window.
    bool shown = false;
    for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
        int plain = Seen("s:input,s:insertText,s:a]");
        Type("a");
        for (int waited = 0; waited < 300 && !shown; waited += 20) {
            shown = CandidateWindow() != 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!shown && Seen("s:input,s:insertText,s:a]") > plain)
            Keys("BackSpace");
    }
    ASSERT_TRUE(shown) << "the input method never showed its window";
    Keys("Escape");
    for (int waited = 0; waited < 3000 && CandidateWindow(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Type("nihao");
    auto [x, y] = CandidatePlace();
    ASSERT_NE(x, -1) << "the input method shows no window";
    auto [fieldLeft, fieldTop] = foreign.OnScreen(window, 20, 30);
    EXPECT_GE(x, fieldLeft);
    EXPECT_LE(x, fieldLeft + 300);
    EXPECT_GE(y, fieldTop + 30) << "the input method's window covers the text line";
    EXPECT_LE(y, fieldTop + 40 + 40) << "the input method's window is far from the caret";
    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:你好]"));
    EXPECT_FALSE(client->WaitForText("s:compositionstart", 0));
}

// Without a server (XMODIFIERS names none), X's compose table still turns
// dead keys and Compose sequences into text.
class LocalInputMethodTest : public InputMethodTest {
protected:
    void SetUp() override
    {
        // Read when the engine's window first takes text, on the engine's
        // thread, which starts in SetUp.
        setenv("XMODIFIERS", "@im=none", 1);
        m_serverComposes = false;
        InputMethodTest::SetUp();
    }
};

TEST_F(LocalInputMethodTest, dead_keys_and_compose_sequences_type_accented_letters)
{
    ClickField();
    Keys("dead_acute e");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:é"));
    Keys("Multi_key o e");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:éœ"));
    Type("x");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:éœx"));
}

} // namespace
