// What a person sees and does with a page's dialogs on the test screen: the
// engine's own dialog window shows the page's text in the system's fonts
// (its pixels are those of the same text drawn by the painter), answers the
// keys a desktop dialog answers, stops a page that keeps opening dialogs,
// and goes with its browser, which then frees the renderer that pages share.
#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"
#include "ScopedDesktopLanguage.h"

#include "platform/engine/Cef.h"
#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/DialogParts.h"
#include "platform/engine/chromium/ui/JsDialogLayout.h"
#include "platform/engine/chromium/ui/PageDialogs.h"
#include "platform/engine/chromium/ui/UiText.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"
#include "ScreenGrab.h"

#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <thread>

namespace {

// The same colour fills a ticked suppress box, so one constant tells both that a dialog is drawn
// and that the choice is chosen.
constexpr uint32_t kAccent = 0x1a73e8; // the accept button
constexpr uint32_t kFocusRing = 0x174ea6;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Drives the real dialog from both ends: a script in the page opens it, and X key and button
// events answer it. Each test builds the JsDialogContent it expects the engine to use and lays it
// out with JsDialogLayout, so the window's size and the places of its controls are computed, not
// written down. Content that differs from the engine's in a label or an offered choice can give
// another layout, and ShownDialog then finds nothing.
class PageDialogTest : public RecordingEngineTest {
protected:
    void SetUp() override
    {
        // Checked before the engine starts: the fatal failure returns from here, and gtest then
        // skips the test body.
        ASSERT_NE(display, nullptr) << "needs the test X server";
        RecordingEngineTest::SetUp();
    }
    void TearDown() override
    {
        // Answers a dialog that a test left open, on purpose or through a failed assertion,
        // because an open alert still holds the page's script when the base class begins to tear
        // down.
        foreign.Keys({ XK_Escape });
        RecordingEngineTest::TearDown();
    }
    // Opens the browser on a page, or loads another into it (a new document).
    void OpenPage(const std::string& path = "/page", const std::string& body = "<p>dialogs</p>")
    {
        server.Serve(path, body);
        std::string url = server.Url(path);
        // The client has no browser until the first call, which creates one; later calls navigate
        // that same browser. A test that puts a new client in place therefore gets a new browser
        // from the next call.
        if (client->Browser()) {
            client->Browser()->GetMainFrame()->LoadURL(url);
        } else {
            CefWindowInfo info;
            // The browser fills only the top left 300x200 of the parent window. Clicks on the page
            // must stay inside this area, while dialogs are centred over the whole parent.
            info.SetAsChild(static_cast<CefWindowHandle>(foreign.parent), CefRect { 0, 0, 300, 200 });
            ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr));
        }
        // Waits for the line of this exact URL, so the load of another page cannot end the wait.
        // Tests that load several documents give each one its own path.
        ASSERT_TRUE(client->WaitForLine("load-end main " + url));
    }
    // Returns before the script has run, so an alert in it blocks the page and not the test.
    // Callers have to wait for the effect.
    void Run(const std::string& script)
    {
        client->Browser()->GetMainFrame()->ExecuteJavaScript(script, "", 1);
    }
    // The name the dialog window carries, by which the tests find it. It comes from the desktop's
    // language and the page's host and port, so it has to be asked for after the server and the
    // language are set up.
    std::string Title() const
    {
        return UiText::Desktop()(UiWord::HostSays, "127.0.0.1:" + std::to_string(server.Port()));
    }
    // The dialog window once it is drawn, or 0.
    Window ShownDialog(const JsDialogLayout& layout)
    {
        // Polls every 20 ms, 250 times at most. The time spent grabbing the screen is not counted,
        // so the real wait can exceed 5 seconds.
        const DialogBox& ok = layout.accept;
        for (int waited = 0; waited < 5000; waited += 20) {
            // Looked for again each time: the one found may be the previous
            // dialog on its way out.
            Window dialog = foreign.TopLevelNamed(Title());
            ScreenGrab image = dialog ? ScreenGrab::Grab(display, dialog) : ScreenGrab();
            // The size tells the expected dialog from another one with the same title, such as the
            // page's previous alert without the choice. The pixel 4 in from the accept button's
            // corner tells a painted window from one that is only mapped.
            if (image.width == layout.width && image.height == layout.height
                && image.At(ok.x + 4, ok.y + 4) == kAccent)
                return dialog;
            Sleep(20);
        }
        return 0;
    }
    // Goes by the title alone, so a further dialog of the same page counts as not gone. Use it
    // only where no next dialog is due; a test that expects one calls ShownDialog with the next
    // layout instead.
    bool DialogGone(int timeoutMs = 3000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (!foreign.TopLevelNamed(Title()))
                return true;
            Sleep(20);
        }
        return false;
    }
    // What the engine is expected to show for an alert. Pass secondOfPage for each dialog after
    // the first of a document, since those carry the choice to stop further ones.
    static JsDialogContent Alert(const std::string& title, const std::string& message, bool secondOfPage)
    {
        JsDialogContent content;
        content.title = title;
        content.message = message;
        content.offerSuppress = secondOfPage;
        content.acceptLabel = UiText::Desktop()(UiWord::Ok);
        content.suppressLabel = UiText::Desktop()(UiWord::PreventDialogs);
        return content;
    }
    // Differs from an alert by its cancel label. It never offers the choice to stop dialogs, so it
    // fits only the first dialog of a document.
    static JsDialogContent Confirm(const std::string& title, const std::string& message)
    {
        JsDialogContent content = Alert(title, message, false);
        content.cancelLabel = UiText::Desktop()(UiWord::Cancel);
        return content;
    }
    // Turns a box in window coordinates into a point on the screen for a click: a box at x 20 with
    // width 80 is hit 60 pixels from the window's left edge.
    std::pair<int, int> Centre(Window dialog, const DialogBox& box) const
    {
        return foreign.OnScreen(dialog, box.x + box.width / 2, box.y + box.height / 2);
    }

    ForeignWindow foreign;
    // Has to stay below foreign: members are initialised in the order of their declaration, and
    // this one reads foreign.display.
    Display* const display = foreign.display;
    LoopbackHttpServer server;
};

// Each character used to be drawn as '?' in the X server's core font, all
// on one line, at a fixed place on the screen.
TEST_F(PageDialogTest, a_dialog_shows_the_pages_text_as_the_painter_draws_it_in_any_script)
{
    struct Case {
        const char* what;
        std::string message;
    };
    std::string longMessage;
    // Twelve times 18 characters make 216 without a single space, so the text can only fit by
    // breaking between characters.
    for (int i = 0; i < 12; ++i)
        longMessage += "这是一条很长的游戏公告，请仔细阅读。";
    const Case cases[] = {
        { "chinese", "确定要退出游戏大厅吗？未保存的进度将会丢失。" },
        { "latin-greek-emoji", "Grüße, ça va? Ελληνικά 😀" },
        { "long-wrapped", longMessage },
        { "right-to-left", "مرحبا بالعالم، هل أنت متأكد؟" },
    };
    OpenPage();
    // The messages are shown by one document, so from the second alert on the dialog carries the
    // choice and its layout must allow for it.
    bool second = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsDialogLayout layout(Alert(Title(), c.message, second));
        // The message goes into a single-quoted script string as it is, so a case must not contain
        // a single quote, a backslash or a line break.
        Run("alert('" + c.message + "')");
        Window dialog = ShownDialog(layout);
        ASSERT_NE(dialog, 0u) << "no dialog drawn";
        ScreenGrab shown = ScreenGrab::Grab(display, dialog);
        shown.SavePng(std::string("dialog-") + c.what + ".png");

        // Drawn on a canvas of the dialog's size, so both pictures share one set of coordinates.
        // Only the message's rectangle is compared, and there no pixel may differ.
        TextPainter expected(layout.width, layout.height);
        expected.Text(layout.message.x, layout.message.y, c.message, JsDialogLayout::MessageStyle());
        const DialogBox& m = layout.message;
        EXPECT_EQ(shown.Differences(expected, m.x, m.y, m.width, m.height), 0);
        TextPainter questionMarks(layout.width, layout.height);
        // A counter-check that the comparison can tell texts apart. Chinese characters take three
        // bytes in UTF-8, so 54 bytes of them become 18 question marks, and the dialog must differ
        // from these by more than 100 pixels.
        questionMarks.Text(m.x, m.y, std::string(c.message.size() / 3, '?'), JsDialogLayout::MessageStyle());
        EXPECT_GT(shown.Differences(questionMarks, m.x, m.y, m.width, m.height), 100);
        // The painter draws both the dialog and the expected picture, so a character without a
        // glyph would look the same in both. Only this count shows that the fonts cover the text.
        EXPECT_EQ(TextPainter::Measure(c.message, JsDialogLayout::MessageStyle()).missingGlyphs, 0);

        foreign.Keys({ XK_Return });
        // The next alert has the same title, so this one must be off the screen before the next
        // round looks for its own.
        ASSERT_TRUE(DialogGone());
        second = true;
    }
    // Guards the wrapped case itself: if the long text stayed on one line, its pixels could still
    // match and the test would prove nothing about wrapping.
    EXPECT_GT(JsDialogLayout(Alert(Title(), longMessage, false)).message.height,
        3 * TextPainter::Measure("x", JsDialogLayout::MessageStyle()).height)
        << "a long message wraps over lines";
}

TEST_F(PageDialogTest, a_dialog_is_centred_over_the_browsers_top_level_window_and_transient_for_it)
{
    XMoveResizeWindow(display, foreign.parent, 200, 100, 800, 500);
    // Makes sure the server has handled the move before the browser and its dialog are placed by
    // the window's position.
    XSync(display, False);
    OpenPage();
    JsDialogLayout layout(Alert(Title(), "centred", false));
    Run("alert('centred')");
    Window dialog = ShownDialog(layout);
    ASSERT_NE(dialog, 0u);
    Window owner = 0;
    // The hint names the window a dialog belongs to, which window managers use to keep the dialog
    // above its owner.
    ASSERT_TRUE(XGetTransientForHint(display, dialog, &owner));
    EXPECT_EQ(owner, foreign.parent);
    auto [x, y] = foreign.OnScreen(dialog, 0, 0);
    // Half of the space left over on each side: a dialog 400 wide would start at 200 + (800 - 400)
    // / 2 = 400.
    EXPECT_EQ(x, 200 + (800 - layout.width) / 2);
    EXPECT_EQ(y, 100 + (500 - layout.height) / 2);
    foreign.Keys({ XK_Return });
}

TEST_F(PageDialogTest, keys_answer_a_dialog_as_its_focused_control_says)
{
    struct Case {
        const char* what;
        const char* script;
        std::vector<KeySym> keys;
        // The keys are sent with Shift held, and a plain Return follows to press whatever control
        // they reached.
        bool shift;
        const char* answer;
    };
    // A confirm starts with the focus on OK and has two controls, so one Tab or one Shift+Tab
    // reaches Cancel and two Tabs come back. In the typing case the field starts as x with the
    // caret at its end and goes through xa, xab and xa to xac.
    const Case cases[] = {
        { "enter accepts", "confirm('q')", { XK_Return }, false, "s:true" },
        { "escape declines", "confirm('q')", { XK_Escape }, false, "s:false" },
        { "tab moves to cancel", "confirm('q')", { XK_Tab, XK_Return }, false, "s:false" },
        { "tab wraps back to ok", "confirm('q')", { XK_Tab, XK_Tab, XK_Return }, false, "s:true" },
        { "shift tab moves back", "confirm('q')", { XK_Tab }, true, "s:false" },
        { "space presses the focused button", "confirm('q')", { XK_Tab, XK_space }, false, "s:false" },
        { "typing fills a prompt", "prompt('name', 'x')", { XK_a, XK_b, XK_BackSpace, XK_c, XK_Return },
            false, "s:xac" },
        { "escape cancels a prompt", "prompt('name', 'x')", { XK_a, XK_Escape }, false, "s:null" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPage("/page" + std::to_string(++n)); // a new document: no choice to stop dialogs
        // String() turns true, false, null and typed text alike into a string argument. The call
        // is made only once the dialog is answered, because confirm and prompt block the script.
        Run(std::string("QCefClient.invokeMethod('answer', String(") + c.script + "))");
        // The first letter of the script tells a prompt from a confirm. It decides both the
        // message and the text field, and with them the layout to look for.
        JsDialogContent content = Confirm(Title(), c.script[0] == 'p' ? "name" : "q");
        content.hasField = c.script[0] == 'p';
        ASSERT_NE(ShownDialog(JsDialogLayout(content)), 0u);
        if (c.shift) {
            foreign.Keys(c.keys, true);
            foreign.Keys({ XK_Return });
        } else {
            foreign.Keys(c.keys);
        }
        EXPECT_TRUE(client->WaitForText(std::string("s:answer,") + c.answer)) << client->Lines().back();
        EXPECT_TRUE(DialogGone());
    }
}

TEST_F(PageDialogTest, the_focused_button_shows_a_ring_that_tab_moves)
{
    OpenPage();
    JsDialogLayout layout(Confirm(Title(), "ring"));
    Run("confirm('ring')");
    Window dialog = ShownDialog(layout);
    ASSERT_NE(dialog, 0u);
    // The ring lies outside the button's box, so it is probed two pixels to the left of it at half
    // height.
    auto ringAt = [&](const DialogBox& box) {
        return ScreenGrab::Grab(display, dialog).At(box.x - 2, box.y + box.height / 2) == kFocusRing;
    };
    EXPECT_TRUE(ringAt(layout.accept));
    EXPECT_FALSE(ringAt(layout.cancel));
    foreign.Keys({ XK_Tab });
    bool moved = false;
    // The key is handled in the engine's own time, so the screen is read again until it changes.
    // Both buttons are checked, as a ring drawn on Cancel but left on OK would not be a move.
    for (int waited = 0; waited < 2000 && !moved; waited += 20, Sleep(20))
        moved = ringAt(layout.cancel) && !ringAt(layout.accept);
    EXPECT_TRUE(moved);
    ScreenGrab::Grab(display, dialog).SavePng("dialog-focus-on-cancel.png");
    foreign.Keys({ XK_Escape });
}

TEST_F(PageDialogTest, preventing_more_dialogs_stops_the_dialogs_of_a_page_that_keeps_opening_them)
{
    OpenPage();
    // The timer asks again soon after each answer, which gives the page a second dialog. Unlike an
    // endless loop, it lets other scripts run between two alerts.
    Run("setInterval(() => alert('again'), 50)");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "again", false))), 0u);
    foreign.Keys({ XK_Return });
    // The second dialog of the page offers the choice.
    JsDialogLayout second(Alert(Title(), "again", true));
    Window dialog = ShownDialog(second);
    ASSERT_NE(dialog, 0u);
    foreign.Click(Centre(dialog, second.suppressBox), 1);
    bool ticked = false;
    // Eight pixels into the box lies its fill, which takes the accent colour when ticked. Return
    // must wait for this, or the dialog could be answered before the click has counted.
    for (int waited = 0; waited < 2000 && !ticked; waited += 20, Sleep(20))
        ticked = ScreenGrab::Grab(display, dialog).At(second.suppressBox.x + 8, second.suppressBox.y + 8)
            == kAccent;
    ASSERT_TRUE(ticked) << "the choice shows as chosen";
    ScreenGrab::Grab(display, dialog).SavePng("dialog-prevent-more.png");
    foreign.Keys({ XK_Return });
    ASSERT_TRUE(DialogGone());

    // The page goes on asking, is answered at once and runs other scripts.
    int asked = client->Count("dialog 0 again");
    // Three more requests than before show that the page's alerts return without a person's
    // answer; a held script would ask no further.
    EXPECT_TRUE(client->WaitForCount("dialog 0 again", asked + 3));
    EXPECT_FALSE(foreign.TopLevelNamed(Title()));
    Run("QCefClient.invokeMethod('alive')");
    EXPECT_TRUE(client->WaitForText("s:alive"));

    // A new document may show dialogs again.
    OpenPage("/again");
    // The layout without the choice is expected, so this also checks that the count of dialogs
    // starts anew with the document. The alert stays open for TearDown to answer.
    Run("alert('back')");
    EXPECT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "back", false))), 0u);
}

TEST_F(PageDialogTest, leaving_a_page_that_asks_first_shows_the_leave_page_question)
{
    struct Case {
        const char* what;
        KeySym key;
        bool leaves;
    };
    int n = 0;
    for (const Case& c : { Case { "enter leaves", XK_Return, true }, Case { "escape stays", XK_Escape, false } }) {
        SCOPED_TRACE(c.what);
        const std::string page = "/asks" + std::to_string(++n);
        OpenPage(page,
            "<body style='margin:0;height:200px' onclick=\"QCefClient.invokeMethod('clicked')\">"
            "<script>addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; })"
            "</script></body>");
        // Chromium asks only on a page the person has used.
        foreign.Click(foreign.OnScreen(client->Browser()->GetHost()->GetWindowHandle(), 100, 100), 1);
        // Both cases record this same line, so the second has to wait for the second occurrence;
        // otherwise the first case's click would pass for its own.
        ASSERT_TRUE(client->WaitForCount("message QCefClient#InvokeMethodNotify [i:1,s:invokeMethod,s:clicked] on ui", n));
        const std::string elsewhere = "/elsewhere" + std::to_string(n);
        server.Serve(elsewhere, "<p>elsewhere</p>");
        client->Browser()->GetMainFrame()->LoadURL(server.Url(elsewhere));
        JsDialogContent leave;
        leave.title = "Leave site?";
        leave.message = "Changes that you made may not be saved.";
        leave.acceptLabel = "Leave";
        leave.cancelLabel = "Cancel";
        JsDialogLayout layout(leave);
        Window dialog = 0;
        // The engine names this question differently from a script's dialogs, so ShownDialog,
        // which searches by Title(), cannot find it.
        for (int waited = 0; waited < 5000 && !dialog; waited += 20, Sleep(20))
            dialog = foreign.TopLevelNamed("Leave site?");
        ASSERT_NE(dialog, 0u) << "no leave-page question";
        // The loop above goes by the window's name only, so this leaves time for it to be drawn
        // before the picture is saved and the key is sent.
        Sleep(200);
        ScreenGrab::Grab(display, dialog).SavePng("dialog-leave-page.png");
        foreign.Keys({ c.key });
        // For Escape the expected result is that no load arrives, which costs the full wait each
        // time; hence 800 ms there and up to 5 seconds where the load is due.
        EXPECT_EQ(client->WaitForLine("load-end main " + server.Url(elsewhere), c.leaves ? 5000 : 800), c.leaves);
    }
}

// A click on the page while its alert was up did its work once the alert
// was answered: Chromium holds the input of a page its dialog blocks.
TEST_F(PageDialogTest,
    a_click_on_the_page_behind_its_dialog_never_reaches_the_page_and_brings_the_dialog_forward)
{
    server.Serve("/clicked", "<p>clicked</p>");
    // The page navigates on the press alone, so even half of a held click that got through would
    // show as a load of /clicked.
    OpenPage("/page", "<body style='margin:0;height:200px' onmousedown=\"location.href='/clicked'\"></body>");
    Run("alert('held')");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "held", false))), 0u);
    // Above the dialog, which is centred over the small top-level window.
    const std::pair<int, int> page
        = foreign.OnScreen(client->Browser()->GetHost()->GetWindowHandle(), 100, 10);
    foreign.Click(page, 1);
    // The press gave the keyboard back to the dialog, so the key answers it.
    foreign.Keys({ XK_Return });
    ASSERT_TRUE(DialogGone());
    EXPECT_FALSE(client->WaitForLine("load-end main " + server.Url("/clicked"), 800))
        << "the held click reached the page";
    // The same point now works, which proves that the first click was aimed at the page and was
    // kept from it by the dialog.
    foreign.Click(page, 1);
    EXPECT_TRUE(client->WaitForLine("load-end main " + server.Url("/clicked")))
        << "the page takes clicks again";
}

class ChineseDesktopDialogTest : public PageDialogTest {
protected:
    // Set up with the fixture object, which gtest constructs before it calls SetUp, so the
    // language already holds when SetUp runs.
    ScopedDesktopLanguage language { "zh_CN.UTF-8" };
};

// A Chinese desktop's dialogs were named and labelled in English.
TEST_F(ChineseDesktopDialogTest, a_dialog_on_a_chinese_desktop_speaks_chinese)
{
    OpenPage();
    // Compared with written-out bytes because Title() reads the same word table as the engine: if
    // both fell back to English, they would still agree with each other.
    EXPECT_EQ(Title(), "127.0.0.1:" + std::to_string(server.Port()) + " \xe6\x98\xbe\xe7\xa4\xba"); // 显示
    const std::string message = "\xe7\xa1\xae\xe5\xae\x9a\xe5\x90\x97"; // 确定吗
    JsDialogLayout layout(Confirm(Title(), message));
    Run("confirm('" + message + "')");
    Window dialog = ShownDialog(layout);
    ASSERT_NE(dialog, 0u) << "no dialog named in Chinese";
    TextPainter expected(layout.width, layout.height);
    // The label is spelled out for the same reason. Cancel does not have the focus when the dialog
    // opens, so its picture is free of the ring.
    DialogParts::Button(expected, layout.cancel, "\xe5\x8f\x96\xe6\xb6\x88", false); // 取消
    const DialogBox& cancel = layout.cancel;
    EXPECT_EQ(ScreenGrab::Grab(display, dialog)
                  .Differences(expected, cancel.x, cancel.y, cancel.width, cancel.height),
        0);
    foreign.Keys({ XK_Escape });
    EXPECT_TRUE(DialogGone());
}

TEST_F(PageDialogTest, closing_a_browser_ends_its_dialog)
{
    OpenPage();
    // The script would open its next alert as soon as this one ends, so closing has to deal with a
    // page that never finishes by itself.
    Run("for (;;) alert('held')");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "held", false))), 0u);
    client->Browser()->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(client->WaitForPrefix("before-close"));
    EXPECT_TRUE(DialogGone());
}

} // namespace

namespace {

// The engine as the web process starts it: one renderer for every page.
class SingleRendererApp : public CefApp {
public:
    void OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> command_line) override
    {
        // Puts the pages of different browsers into one renderer process, where a script blocked
        // in one page holds the others too.
        command_line->AppendSwitchWithValue("renderer-process-limit", "1");
    }
    IMPLEMENT_REFCOUNTING(SingleRendererApp);
};

// Runs a second browser beside the fixture's own to see what one page's dialogs do to another
// page.
class SharedRendererDialogTest : public PageDialogTest {
protected:
    CefRefPtr<CefApp> Application() override { return new SingleRendererApp(); }
    // Creates a second browser on path with its own client; no wait.
    CefRefPtr<RecordingClient> OpenOther(const std::string& path)
    {
        server.Serve(path, "<p>other</p>");
        CefRefPtr<RecordingClient> other = new RecordingClient();
        CefWindowInfo info;
        // Placed right below the first browser, which ends at y 200, so neither covers the other.
        info.SetAsChild(static_cast<CefWindowHandle>(foreign.parent), CefRect { 0, 200, 300, 100 });
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, other, server.Url(path), CefBrowserSettings(), nullptr));
        return other;
    }
};

using Ms = std::chrono::milliseconds;
long MsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count());
}

// Whether the other browser answers a script, asking again while it comes
// back from a renderer crash.
bool Answers(CefRefPtr<RecordingClient> other, const std::string& name)
{
    // Twenty tries of 500 ms give the browser about 10 seconds. The script is sent again on each
    // try because one sent to a renderer that has gone is lost.
    for (int tries = 0; tries < 20; ++tries) {
        if (CefRefPtr<CefBrowser> browser = other->Browser())
            browser->GetMainFrame()->ExecuteJavaScript("QCefClient.invokeMethod('" + name + "')", "", 1);
        if (other->WaitForText("s:" + name, 500))
            return true;
    }
    return false;
}

// With one renderer for all pages, an open alert holds every page, as
// Chromium itself forces: the figures are printed for the record.
TEST_F(SharedRendererDialogTest, another_browser_loads_once_the_alert_of_a_page_is_answered)
{
    OpenPage();
    Run("alert('held')");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "held", false))), 0u);
    auto start = std::chrono::steady_clock::now();
    CefRefPtr<RecordingClient> other = OpenOther("/other");
    // Only printed, not checked, since either outcome is accepted while the alert is open. The
    // test requires the load after the answer.
    bool loadedWhileOpen = other->WaitForPrefix("load-end main", 2000);
    printf("figure: another browser loaded while the alert was open: %s (waited %ld ms)\n",
        loadedWhileOpen ? "yes" : "no", MsSince(start));
    auto answered = std::chrono::steady_clock::now();
    foreign.Keys({ XK_Return });
    EXPECT_TRUE(other->WaitForPrefix("load-end main"));
    printf("figure: it loaded %ld ms after the answer\n", MsSince(answered));
    EXPECT_TRUE(Answers(other, "alive"));
}

TEST_F(SharedRendererDialogTest, closing_a_browser_whose_page_loops_on_dialogs_frees_the_other_browsers)
{
    struct Case {
        const char* what;
        // With 0 the browser is closed while the first alert is open; with 2, two alerts are
        // answered and the third is open at the close.
        int answeredBeforeClose;
    };
    for (const Case& c : { Case { "closed at the loop's first dialog", 0 }, Case { "closed later", 2 } }) {
        SCOPED_TRACE(c.what);
        // Opened and loaded before the loop begins, because the shared renderer could not be
        // counted on to load it afterwards.
        CefRefPtr<RecordingClient> other = OpenOther("/other");
        ASSERT_TRUE(other->WaitForPrefix("load-end main"));
        OpenPage();
        Run("for (;;) alert('loop')");
        for (int i = 0; i <= c.answeredBeforeClose; ++i) {
            // Alerts after the first carry the choice, hence i > 0. The last one is left
            // unanswered for the close to meet.
            ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "loop", i > 0))), 0u);
            if (i < c.answeredBeforeClose)
                foreign.Keys({ XK_Return });
        }
        auto start = std::chrono::steady_clock::now();
        client->Browser()->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(client->WaitForPrefix("before-close"));
        printf("figure: %s: the browser closed in %ld ms\n", c.what, MsSince(start));
        EXPECT_TRUE(DialogGone());
        EXPECT_TRUE(Answers(other, "alive-after-close")) << "the other browser stayed held";
        printf("figure: %s: the other browser answered %ld ms after the close began\n", c.what, MsSince(start));
        other->Browser()->GetHost()->CloseBrowser(true);
        ASSERT_TRUE(other->WaitForPrefix("before-close"));
        // A fresh client has no browser and no recorded lines, so the next case's OpenPage creates
        // a browser and its wait for before-close cannot match this one.
        client = new RecordingClient();
    }
}

TEST_F(SharedRendererDialogTest, closing_a_browser_that_shows_one_alert_leaves_the_other_browsers_alone)
{
    CefRefPtr<RecordingClient> other = OpenOther("/other");
    ASSERT_TRUE(other->WaitForPrefix("load-end main"));
    OpenPage();
    // The script ends by itself after the alert, so the renderer has no loop to be freed from and
    // must go on serving the other page.
    Run("alert('once'); document.title = 'after'");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "once", false))), 0u);
    client->Browser()->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(client->WaitForPrefix("before-close"));
    EXPECT_TRUE(Answers(other, "alive"));
    EXPECT_EQ(other->Count("terminated 2 on ui"), 0) << "the other page was not reloaded";
    other->Browser()->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(other->WaitForPrefix("before-close"));
}

TEST_F(SharedRendererDialogTest, a_page_that_loops_on_dialogs_after_the_choice_is_stopped_and_says_why)
{
    CefRefPtr<RecordingClient> other = OpenOther("/other");
    ASSERT_TRUE(other->WaitForPrefix("load-end main"));
    OpenPage();
    Run("for (;;) alert('loop')");
    ASSERT_NE(ShownDialog(JsDialogLayout(Alert(Title(), "loop", false))), 0u);
    foreign.Keys({ XK_Return });
    JsDialogLayout second(Alert(Title(), "loop", true));
    Window dialog = ShownDialog(second);
    ASSERT_NE(dialog, 0u);
    // Space ticks the choice, and Return then accepts the dialog although the focus is on the box.
    // From there on the loop's alerts are answered without a window, until the engine takes the
    // page for a runaway and loads the page that says why.
    foreign.Keys({ XK_Tab, XK_space, XK_Return }); // Tab from OK reaches the choice
    EXPECT_TRUE(client->WaitForLine(std::string("load-end main ") + PageDialogs::kStoppedPage))
        << client->Lines().back();
    EXPECT_EQ(client->Count("terminated 2 on ui"), 0) << "the looping page is not loaded again";
    EXPECT_TRUE(Answers(other, "alive"));
    other->Browser()->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(other->WaitForPrefix("before-close"));
}

} // namespace
