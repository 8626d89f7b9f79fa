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
<script>
const field = document.getElementById('field');
for (const type of ['compositionstart', 'compositionupdate', 'compositionend'])
  field.addEventListener(type, (e) => QCefClient.invokeMethod('ime', e.type, e.data, field.value));
field.addEventListener('input', (e) => QCefClient.invokeMethod('input', e.inputType, field.value));
document.addEventListener('keydown', (e) => QCefClient.invokeMethod('keydown', e.key));
</script></body>)";

class InputMethodTest : public RecordingEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the input-method test X server";
        RecordingEngineTest::SetUp();
        server.Serve("/field", kFieldPage);
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(parent), CefRect { 0, 0, 400, 200 });
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, client, server.Url("/field"), CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + server.Url("/field")));
        window = client->Browser()->GetHost()->GetWindowHandle();
        ASSERT_NE(window, 0u);
    }

    void TearDown() override
    {
        if (HasFailure())
            for (const std::string& line : client->Lines())
                if (line.find("invokeMethod") != std::string::npos)
                    std::cerr << "page: " << line << "\n";
        RecordingEngineTest::TearDown();
    }

    void Click(int x, int y)
    {
        foreign.Click(foreign.OnScreen(window, x, y), 1);
        // The page tells the window that a text field has the focus.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void ClickField() { Click(200, 50); }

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
};

TEST_F(InputMethodTest, pinyin_typed_into_a_field_composes_underlined_there_and_commits_chinese_text)
{
    ClickField();
    Type("nihao");
    ASSERT_TRUE(client->WaitForText("s:ime,s:compositionstart")) << "no composition began";
    // The field's value still has the text before each update.
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionupdate,s:ni hao,s:ni ha]"));
    EXPECT_TRUE(BecomesUnderlined()) << "the composition is not shown underlined in the field";

    // The candidate window sits at the caret, just below the field's text
    // line: the field is at 20,30 (300x40) in the window.
    Window candidates = CandidateWindow();
    ASSERT_NE(candidates, 0u) << "the input method shows no candidate window";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, candidates, &attributes));
    auto [fieldLeft, fieldTop] = foreign.OnScreen(window, 20, 30);
    EXPECT_GE(attributes.x, fieldLeft);
    EXPECT_LE(attributes.x, fieldLeft + 300);
    EXPECT_GE(attributes.y, fieldTop + 30) << "the candidate window covers the text line";
    EXPECT_LE(attributes.y, fieldTop + 40 + 40) << "the candidate window is far below the caret";

    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:你好]"));
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:你好,s:你好]"));
    EXPECT_FALSE(client->WaitForText("s:keydown", 0)) << "a key the input method took reached the page";

    // A second word goes after the first.
    Type("zhongwen");
    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:中文,s:你好中文]"));
}

TEST_F(InputMethodTest, a_composition_deleted_to_nothing_is_cancelled_and_commits_nothing)
{
    ClickField();
    Type("ni");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:ni]"));
    Keys("BackSpace BackSpace");
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:,s:]"));
    // Escape drops a composition too.
    Type("a");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:a]"));
    Keys("Escape");
    EXPECT_TRUE(client->WaitForCount(
        "message QCefClient#InvokeMethodNotify [i:1,s:invokeMethod,s:ime,s:compositionend,s:,s:] on ui", 2));
    EXPECT_FALSE(client->WaitForText("s:insertText", 300)) << "text was committed";
}

TEST_F(InputMethodTest, keys_reach_the_page_unchanged_while_no_text_field_has_the_focus)
{
    Click(70, 115); // the button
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
    const char* fixture = std::getenv("ZUMBRA_TEST_INPUT_METHOD");
    ASSERT_NE(fixture, nullptr) << "run through ctest: the input-method fixture restarts the server";
    ClickField();
    // The field's input context is made (a server that dies while it
    // answers a request leaves Xlib waiting for good).
    Type("a");
    ASSERT_TRUE(client->WaitForText("s:input,s:insertCompositionText,s:a]"));
    Keys("Escape");
    ASSERT_TRUE(client->WaitForText("s:ime,s:compositionend,s:,s:]"));
    ASSERT_EQ(std::system((std::string(fixture) + " stop-method").c_str()), 0);
    // Without a server, keys type as they are.
    Type("ab");
    EXPECT_TRUE(client->WaitForText("s:input,s:insertText,s:ab"));

    // The fixture's probe took the keyboard focus for a moment.
    ASSERT_EQ(std::system((std::string(fixture) + " start-method").c_str()), 0);
    ClickField();
    Type("nihao");
    Keys("space");
    EXPECT_TRUE(client->WaitForText("s:ime,s:compositionend,s:你好,s:ab你好]"));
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
