// The page's clipboard and the desktop's, with real X input (XTest) and
// xclip as the other program: copies and cuts in a page reach CLIPBOARD
// (markup too), a selection made with the mouse becomes PRIMARY, a middle
// click pastes PRIMARY, and an owner that never answers holds nothing up.
// The selections belong to the whole X server: the screen server, one test
// at a time.
#include "tests/e2e/E2eTest.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/SilentSelectionOwner.h"
#include "tests/support/XclipOwner.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace e2e;
using nlohmann::json;

namespace {

const std::string kChinese = "\xe4\xb8\xad\xe6\x96\x87"; // 中文

struct Point {
    int x = 0;
    int y = 0;
};

class ClipboardTest : public E2eTest {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_TRUE(m_display) << "no X display";
        m_standIn = LaunchConnected(ServingPages());
        ASSERT_TRUE(m_standIn);
        OpenPage(*m_standIn, 1, "/clipboard.html", "E2E Clipboard", "0,0,600,400 0");
        m_standIn->Pump(200);
        // Where the page's origin lies on the screen: a press reports its page position.
        Window topLevel = m_standIn->Ready()["top_level"].get<Window>();
        Window child = 0;
        XTranslateCoordinates(m_display, topLevel, DefaultRootWindow(m_display), 300, 250, &m_press.x,
            &m_press.y, &child);
        Click(m_press, 1);
        json press = Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u });
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(press["text"].get<std::string>().c_str(), "press 0 %d,%d", &x, &y), 2)
            << press.dump();
        m_origin = { m_press.x - x, m_press.y - y };
    }
    void TearDown() override
    {
        if (m_display) {
            // Taking both selections ends any xclip that still serves one.
            Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
            for (const char* selection : { "CLIPBOARD", "PRIMARY" })
                XSetSelectionOwner(m_display, XInternAtom(m_display, selection, False), window, CurrentTime);
            XSync(m_display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            XCloseDisplay(m_display);
        }
        E2eTest::TearDown();
    }

    Point Page(int x, int y) const { return { m_origin.x + x, m_origin.y + y }; }
    void MoveTo(Point p)
    {
        XTestFakeMotionEvent(m_display, -1, p.x, p.y, CurrentTime);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void Button(unsigned button, bool pressed)
    {
        XTestFakeButtonEvent(m_display, button, pressed ? True : False, CurrentTime);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void Click(Point p, unsigned button)
    {
        MoveTo(p);
        Button(button, true);
        Button(button, false);
    }
    void Script(const std::string& code) { Send(*m_standIn, "script 1 " + code); }
    // Runs the script and waits until the page has run it.
    void ScriptDone(const std::string& code)
    {
        const std::string tag = "done " + std::to_string(++m_tags);
        Script(code + "; host('log', '" + tag + "')");
        ExpectLog(tag);
    }
    // Asks the page for its field until it holds `text` (a paste may still
    // wait for the selection's owner), or records a failure.
    void ExpectField(const std::string& text)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            const std::string tag = std::to_string(++m_tags);
            Script("reportFieldAs('" + tag + "')");
            if (m_standIn->Wait({ "CMD_CLIENT_LOG", 1u, { { "text", "field " + tag + ": " + text } } }, 300))
                return;
        }
        ADD_FAILURE() << "the field never held '" << text << "'\n" << m_standIn->Problems();
    }
    void ExpectLog(const std::string& text) { Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u, { { "text", text } } }); }
    // The selection's text as xclip reads it, once it is `expected` or after about five seconds.
    std::string XclipReads(const std::string& selection, const std::string& expected, const std::string& target = "")
    {
        std::string command = "xclip -o -selection " + selection + (target.empty() ? "" : " -t " + target) + " 2>/dev/null";
        std::string text;
        for (int attempt = 0; attempt < 50; ++attempt) {
            text = RunCommand(command);
            if (text == expected)
                break;
            m_standIn->Pump(100);
        }
        return text;
    }
    void XclipOwns(const std::string& selection, const std::string& text)
    {
        ::XclipOwns(selection, text, (m_temp.Path() / "xclip-input").string());
    }

    Display* m_display = nullptr;
    StandInProcess* m_standIn = nullptr;
    Point m_press;
    Point m_origin;
    int m_tags = 0;
};

TEST_F(ClipboardTest, copies_and_cuts_by_a_click_of_the_person_reach_the_desktop_clipboard)
{
    struct Case {
        const char* what;
        std::string onClick; // run by the page at the next click
        std::string text; // on CLIPBOARD afterwards
        std::string html; // its text/html, "" when none is offered
    };
    const Case cases[] = {
        { "copy of a selection with markup", "selectRich(); document.execCommand('copy')",
            kChinese + " \xe5\xa4\x8d\xe5\x88\xb6 rich", "<b>" + kChinese + "</b> \xe5\xa4\x8d\xe5\x88\xb6 rich" },
        { "copy whose data the page sets",
            "document.addEventListener('copy', function (e) { e.clipboardData.setData('text/plain', '\xe8\x87\xaa\xe5\xae\x9a"
            "\xe4\xb9\x89'); e.preventDefault(); }, { once: true }); selectRich(); document.execCommand('copy')",
            "\xe8\x87\xaa\xe5\xae\x9a\xe4\xb9\x89", "" },
        { "async clipboard write", "navigator.clipboard.writeText('\xe5\x86\x99\xe5\x85\xa5 async')",
            "\xe5\x86\x99\xe5\x85\xa5 async", "" },
        { "cut from a text field",
            "var f = document.getElementById('field'); f.value = 'keep " + kChinese + " cut'; f.focus(); "
            "f.setSelectionRange(5, 7); document.execCommand('cut'); reportField()",
            kChinese, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XclipOwns("clipboard", "before");
        ScriptDone("onClick = function () { " + c.onClick + " }");
        Click(m_press, 1);
        EXPECT_EQ(XclipReads("clipboard", c.text), c.text);
        std::string targets = RunCommand("xclip -o -selection clipboard -t TARGETS 2>/dev/null");
        if (c.html.empty())
            EXPECT_EQ(targets.find("text/html"), std::string::npos) << targets;
        else
            EXPECT_EQ(XclipReads("clipboard", c.html, "text/html"), c.html);
    }
    ExpectLog("field keep  cut");

    // Reading the desktop's clipboard needs the person's consent, which
    // nothing here can ask for: the page is refused.
    Script("navigator.clipboard.readText().then(function (t) { host('log', 'read ' + t); }, "
           "function () { host('log', 'read refused'); })");
    ExpectLog("read refused");
}

TEST_F(ClipboardTest, a_mouse_selection_becomes_primary_and_a_middle_click_pastes_primary)
{
    // Dragging across the first line selects it.
    XclipOwns("primary", "before");
    MoveTo(Page(1, 30));
    Button(1, true);
    for (int x = 40; x <= 560; x += 40)
        MoveTo(Page(x, 30));
    Button(1, false);
    EXPECT_EQ(XclipReads("primary", kChinese + " \xe5\xa4\x8d\xe5\x88\xb6 rich"), kChinese + " \xe5\xa4\x8d\xe5\x88\xb6 rich");

    // Another program's selection is pasted by the middle button where it clicks.
    XclipOwns("primary", "\xe9\x80\x89\xe4\xb8\xad " + kChinese);
    Click(Page(100, 150), 2);
    ExpectField("\xe9\x80\x89\xe4\xb8\xad " + kChinese);
}

TEST_F(ClipboardTest, the_editing_keys_copy_cut_and_paste_with_the_desktop_clipboard)
{
    Click(Page(100, 150), 1); // the field takes the keyboard
    struct Case {
        const char* keys; // xdotool key names
        std::string before; // the field's text, all of it selected
        std::string desktop; // CLIPBOARD's owner holds this before the keys
        std::string field; // the field's text afterwards
        std::string clipboard; // CLIPBOARD afterwards
    };
    const std::string theirs = "\xe4\xbb\x96\xe4\xbb\xac " + kChinese + " theirs"; // 他们 中文 theirs
    const Case cases[] = {
        { "ctrl+v", "", theirs, theirs, theirs },
        { "shift+Insert", "", theirs, theirs, theirs },
        { "ctrl+c", "mine " + kChinese, theirs, "mine " + kChinese, "mine " + kChinese },
        { "ctrl+x", "cut " + kChinese, theirs, "", "cut " + kChinese },
        // Our own copy pastes back, and a second paste still takes the owner's text now.
        { "ctrl+c ctrl+v ctrl+v", "twice", theirs, "twicetwice", "twice" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        XclipOwns("clipboard", c.desktop);
        Click(Page(100, 150), 1);
        ScriptDone("var f = document.getElementById('field'); f.value = '" + c.before + "'; f.focus(); f.select()");
        RunCommand(std::string("xdotool key --delay 30 ") + c.keys);
        EXPECT_EQ(XclipReads("clipboard", c.clipboard), c.clipboard);
        ExpectField(c.field);
    }

    // A password is not copied: the desktop keeps what it had.
    XclipOwns("clipboard", theirs);
    Click(Page(100, 330), 1);
    ScriptDone("var s = document.getElementById('secret'); s.value = 'hunter2'; s.focus(); s.select()");
    RunCommand("xdotool key --delay 30 ctrl+c");
    m_standIn->Pump(500);
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard 2>/dev/null"), theirs);
    EXPECT_NE(RunCommand("xclip -o -selection primary 2>/dev/null"), "hunter2");
}

TEST_F(ClipboardTest, a_paste_right_after_a_copy_the_page_is_slow_over_pastes_that_copy)
{
    // Regression: the paste asked the desktop for its text while the page
    // was still busy with the copy before it, and pasted the older text.
    XclipOwns("clipboard", "older");
    Click(Page(100, 150), 1);
    ScriptDone("slowCopies(300); var f = document.getElementById('field'); f.value = 'newer'; f.focus(); "
               "f.select()");
    RunCommand("xdotool key --delay 30 ctrl+c End ctrl+v");
    ExpectField("newernewer");
    EXPECT_EQ(XclipReads("clipboard", "newer"), "newer");
}

TEST_F(ClipboardTest, a_paste_from_an_owner_that_never_answers_pastes_nothing_and_holds_nothing_up)
{
    SilentSelectionOwner owner("PRIMARY");
    Click(Page(100, 150), 2);
    // The input after the paste still arrives, in order.
    Click(Page(200, 150), 1);
    Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u, { { "text", "press 1 100,150" } } });
    Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u, { { "text", "press 0 200,150" } } });
    Script("reportField()");
    ExpectLog("field ");

    // The same for Ctrl+V: the keys typed after it arrive, after it.
    SilentSelectionOwner clipboardOwner("CLIPBOARD");
    RunCommand("xdotool key --delay 30 ctrl+v a b");
    // The paste gives up on the owner, pastes nothing, and the keys follow.
    ExpectLog("paste event ");
    ExpectField("ab");
}

} // namespace
