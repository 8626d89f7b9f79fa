// Pages in browser windows, driven the way the main client drives them:
// create, load, HTML text, scripts, resizing, navigation, and the page calls
// that come back as events.
#include "tests/e2e/E2eTest.h"

#include <chrono>

using namespace e2e;
using nlohmann::json;

namespace {

class PageTest : public E2eTest {
protected:
    void SetUp() override
    {
        m_standIn = LaunchConnected(PageSetup());
        ASSERT_TRUE(m_standIn);
    }
    // SetUp calls this after the object is fully built, so a derived fixture's override takes
    // effect; called from the constructor, it would not.
    virtual StandInSetup PageSetup() const { return ServingPages(); }

    // The page reports `expression` through the host's "log" function.
    void Report(uint32_t id, const std::string& expression)
    {
        // The expression is pasted in unescaped, so it must be one JavaScript expression on a
        // single line. String() turns any result into text, so a boolean arrives as "false". The
        // page in the window must define host() itself.
        Send(*m_standIn, "script " + std::to_string(id) + " host('log', String(" + expression + "))");
    }

    json ExpectLog(uint32_t id, const std::string& text)
    {
        return Expect(*m_standIn, { "CMD_CLIENT_LOG", id, { { "text", text } } });
    }

    // Borrowed: the unique_ptrs in m_standIns are the owners.
    StandInProcess* m_standIn = nullptr;
};

TEST_F(PageTest, the_road_of_one_request_from_create_to_a_page_call_answered_by_script)
{
    // The steps of OpenPage are written out here because the test looks at the fields of the
    // created event, which OpenPage does not hand back.
    Send(*m_standIn, "create 1 /lobby.html 0,0,640,480");
    json created = Expect(*m_standIn, { "CMD_CLIENT_CREATED", 1u, { { "flags", 0 } } });
    // A missing "hwnd" also reads as 0, so it fails like a null handle.
    EXPECT_NE(created.value("hwnd", 0), 0) << created;
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, kLoadMs);
    Send(*m_standIn, "script 1 document.getElementById('enter').click()");
    Expect(*m_standIn, { "CMD_CLIENT_JS_ENTERGAME", 1u, { { "value", 7 } } });
    // The page logs the answer behind a prefix of its own, which shows that the argument went
    // through the page's code.
    Send(*m_standIn, "script 1 answer('room 7 is ready')");
    ExpectLog(1, "answer seen: room 7 is ready");
    Finish(*m_standIn);
}

TEST_F(PageTest, a_script_sent_right_after_create_runs_once_the_page_has_loaded)
{
    Send(*m_standIn, "create 1 /lobby.html");
    // Sent without waiting for any event. Reading the title makes the timing visible: a script run
    // before the page was there could not log "early E2E Lobby".
    Report(1, "'early ' + document.title");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, kLoadMs);
    ExpectLog(1, "early E2E Lobby");
}

TEST_F(PageTest, a_custom_scheme_link_goes_to_the_main_client_and_the_page_stays)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    Send(*m_standIn, "script 1 document.getElementById('scheme').click()");
    Expect(*m_standIn, { "CMD_CLIENT_SCHEME_URL", 1u, { { "text", "zumbrane://open?room=7" } } });
    // The title is asked for again after the click, since a page that had navigated away would no
    // longer answer with the lobby's.
    Report(1, "document.title");
    ExpectLog(1, "E2E Lobby");
    // The cancelled navigation once sent a load end of its own.
    EXPECT_FALSE(m_standIn->Wait({ "CMD_CLIENT_LOAD_END", 1u }, 300)) << m_standIn->Problems();
}

TEST_F(PageTest, html_text_replaces_a_loaded_page)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    // The new document brings its own host(), because the lobby's functions go with the lobby and
    // Report needs one. Its apply() passes all arguments on, so host('log', text) becomes
    // invokeMethod('log', text).
    Send(*m_standIn,
        "html 1 <!DOCTYPE html><html><head><title>Direct Html</title><script>"
        "function host(){window.QCefClient.invokeMethod.apply(null,arguments)}</script></head>"
        "<body>direct text</body></html>");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "Direct Html" } } }, kLoadMs);
    Report(1, "document.body.textContent");
    ExpectLog(1, "direct text");
}

TEST_F(PageTest, html_text_sent_before_the_browser_is_ready_is_shown_when_it_is)
{
    Send(*m_standIn, "create 1 about:blank");
    Send(*m_standIn,
        "html 1 <!DOCTYPE html><html><head><title>Early Html</title></head><body>early</body></html>");
    Expect(*m_standIn, { "CMD_CLIENT_CREATED", 1u });
    // Matching the title keeps a load end of about:blank from being taken for that of the HTML
    // text.
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "Early Html" } } }, kLoadMs);
}

class ServerTimePageTest : public PageTest {
protected:
    StandInSetup PageSetup() const override
    {
        StandInSetup setup = ServingPages();
        setup.arguments.push_back("--time=1000");
        return setup;
    }
    // Set while the fixture is constructed, before SetUp launches anything, so the time measured
    // from here is never shorter than the web process's uptime and can serve as an upper bound.
    const std::chrono::steady_clock::time_point m_launchedAt = std::chrono::steady_clock::now();
};

TEST_F(ServerTimePageTest, js_getcurtime_answers_with_the_server_time_of_the_command_line_plus_the_uptime)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    Send(*m_standIn, "script 1 document.getElementById('time').click()");
    // Matches on the id alone, as the exact number of seconds is not known beforehand.
    json log = Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u });
    const auto upSeconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_launchedAt)
              .count();
    const std::string text = log.value("text", "");
    // rfind from position 0 is a prefix test. It must be fatal, because substr(11) below skips the
    // 11 characters of "servertime=": "servertime=1002" gives 1002. If the log arrives 2.7 s after
    // construction, upSeconds is 2 and 1000 to 1002 is accepted.
    ASSERT_EQ(text.rfind("servertime=", 0), 0u) << text;
    const long seconds = std::stol(text.substr(11));
    EXPECT_GE(seconds, 1000);
    EXPECT_LE(seconds, 1000 + upSeconds);
}

TEST_F(PageTest, resize_gives_the_page_the_new_size)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby", "0,0,640,480");
    // The starting size is confirmed first, so that the later 400x300 is known to come from the
    // resize.
    Send(*m_standIn, "script 1 reportSizeWhen(640, 480)");
    ExpectLog(1, "size 640x480");
    Send(*m_standIn, "resize 1 0,0,400,300");
    Send(*m_standIn, "script 1 reportSizeWhen(400, 300)");
    ExpectLog(1, "size 400x300");
}

TEST_F(PageTest, back_forward_reload_and_stop_navigate_the_page)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    Send(*m_standIn, "load 1 /second.html");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Second" } } }, kLoadMs);
    Send(*m_standIn, "back 1");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, kLoadMs);
    Send(*m_standIn, "forward 1");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Second" } } }, kLoadMs);
    // A reload ends with the same title as before, so the title cannot show that the page was
    // really loaded anew. A property on window can, as it is lost with the old document. Waiting
    // for "marked" makes sure it was set before the reload.
    Send(*m_standIn, "script 1 window.marked = true; host('log', 'marked')");
    ExpectLog(1, "marked");
    Send(*m_standIn, "reload 1");
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Second" } } }, kLoadMs);
    // A reloaded page starts afresh.
    Report(1, "window.marked === true");
    ExpectLog(1, "false");
    Send(*m_standIn, "stop 1");
    Report(1, "document.title");
    ExpectLog(1, "E2E Second");
}

TEST_F(PageTest, two_windows_keep_their_own_ids_in_every_event)
{
    // Both creates go out before either is awaited, so the two windows start up side by side and
    // their events may mix.
    Send(*m_standIn, "create 1 /lobby.html 0,0,400,300");
    Send(*m_standIn, "create 2 /second.html 400,0,800,300");
    json first = Expect(*m_standIn, { "CMD_CLIENT_CREATED", 1u });
    json second = Expect(*m_standIn, { "CMD_CLIENT_CREATED", 2u });
    // If both handles were missing, both would read as 0 and the check would fail too.
    EXPECT_NE(first.value("hwnd", 0), second.value("hwnd", 0));
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, kLoadMs);
    Expect(*m_standIn, { "CMD_CLIENT_LOAD_END", 2u, { { "title", "E2E Second" } } }, kLoadMs);
    // The pages report different values, 7 for the lobby and 9 for the second page, so an event
    // with the wrong id shows up as a swapped pair in the two checks at the end.
    Send(*m_standIn, "script 2 document.getElementById('enter').click()");
    Expect(*m_standIn, { "CMD_CLIENT_JS_ENTERGAME", 2u, { { "value", 9 } } });
    Send(*m_standIn, "script 1 document.getElementById('enter').click()");
    Expect(*m_standIn, { "CMD_CLIENT_JS_ENTERGAME", 1u, { { "value", 7 } } });
    EXPECT_FALSE(m_standIn->Seen({ "CMD_CLIENT_JS_ENTERGAME", 1u, { { "value", 9 } } }));
    EXPECT_FALSE(m_standIn->Seen({ "CMD_CLIENT_JS_ENTERGAME", 2u, { { "value", 7 } } }));
}

TEST_F(PageTest, an_unregistered_window_takes_no_more_commands)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby", "0,0,400,300");
    OpenPage(*m_standIn, 2, "/second.html", "E2E Second", "400,0,800,300");
    Send(*m_standIn, "unregister 1");
    // Window 1 is asked before window 2, so by the time "two" arrives the earlier command has had
    // its turn. The extra second of pumping leaves room for a late answer, and the final check
    // names no text, so any log from window 1 fails it.
    Report(1, "'one'");
    Report(2, "'two'");
    ExpectLog(2, "two");
    m_standIn->Pump(1000);
    EXPECT_FALSE(m_standIn->Seen({ "CMD_CLIENT_LOG", 1u })) << m_standIn->Problems();
}

TEST_F(PageTest, js_close_asks_the_main_clients_top_level_window_to_close)
{
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    Send(*m_standIn, "script 1 document.getElementById('close').click()");
    Expect(
        *m_standIn, { "WM_DELETE_WINDOW", std::nullopt, { { "window", m_standIn->Ready()["top_level"] } } });
    Finish(*m_standIn);
}

} // namespace
