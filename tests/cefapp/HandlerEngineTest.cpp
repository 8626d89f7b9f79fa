// The client handler against a real Chromium behind the engine layer: the
// engine is started by StartBrowserEngine with the program's application
// object, pages come from a loopback HTTP server of the test or from the
// handler's own in-memory provider, and the window's notifications are
// recorded. Page state is read back through page calls (invokeMethod).
#include "CefViewBrowserApp/LocalPageOrigin.h"
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "CefViewBrowserApp/StartBrowserEngine.h"
#include "LoopbackHttpServer.h"

#include "common/TextConvert.h"
#include "platform/engine/Cef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The browser window's side: every notification as one line of text.
class RecordingWindow : public CCefWindow {
public:
    int BrowHandler_AfterCreate() override { return Add("after-create"); }
    int BrowHandler_LoadStart() override { return 1; }
    int BrowHandler_LoadEnd(CefRefPtr<CefFrame> frame) override
    {
        return Add("load-end " + (frame ? frame->GetURL().ToString() : std::string()));
    }
    int BrowHandler_ScriptCall(
        int, int, const std::u16string& strName, const std::vector<std::u16string>& args) override
    {
        std::string line = "call " + WideToUtf8(strName);
        for (const std::u16string& arg : args)
            line += "|" + WideToUtf8(arg);
        return Add(line);
    }
    int BrowHandler_SchemeUrl(std::string strUrl) override { return Add("scheme " + strUrl); }

    bool WaitForCount(const std::string& line, int count, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return std::count(m_lines.begin(), m_lines.end(), line) >= count; });
    }
    bool WaitFor(const std::string& line, int timeoutMs = 10000) { return WaitForCount(line, 1, timeoutMs); }
    int Count(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    std::string Dump()
    {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (const std::string& line : m_lines)
            out += line + "\n";
        return out;
    }

private:
    int Add(const std::string& line)
    {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        }
        m_changed.notify_all();
        return 1;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class HandlerEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("cefapp-engine-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_record = m_dir / "opened.txt";
        std::ofstream script(m_dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_record.string() << "'\n";
        script.close();
        fs::permissions(m_dir / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);

        StartBrowserEngine(CefMainArgs());
        handler = new QCefViewBrowserHandler(&window);
    }
    void TearDown() override
    {
        handler->CloseAllBrowsers(true);
        handler = nullptr;
        CefShutdown();
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
    }
    // Creates the main browser on url and waits until it loaded.
    void Open(const std::string& url)
    {
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(CefWindowInfo(), handler, url, CefBrowserSettings(), nullptr));
        ASSERT_TRUE(window.WaitFor("after-create")) << window.Dump();
        ASSERT_TRUE(window.WaitFor("load-end " + url)) << window.Dump();
    }
    void Run(const std::string& script)
    {
        handler->GetMainBrowser()->GetMainFrame()->ExecuteJavaScript(script, "", 1);
    }
    std::vector<std::string> Opened()
    {
        std::vector<std::string> lines;
        std::ifstream in(m_record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    LoopbackHttpServer server;
    RecordingWindow window;
    CefRefPtr<QCefViewBrowserHandler> handler;
    fs::path m_dir;
    fs::path m_record;
    std::string m_oldPath;
};

constexpr char kReportHref[] = "QCefClient.invokeMethod('here', location.href)";

// A load handler's 500 window.open calls once started 500 xdg-open in 0.7 s.
// Without a user's action neither they nor a script's click on a blank-target
// link (or its own ctrl-click) open anything (a real click does: EngineWindowTest), and the page stays.
TEST_F(HandlerEngineTest, a_pages_own_window_open_and_blank_link_clicks_open_nothing_on_the_desktop)
{
    server.Serve("/links",
        "<a id='out' href='https://example.test/news?a=1&b=2' target='_blank'>news</a>"
        "<a id='plain' href='https://example.test/plain'>plain</a>"
        "<script>addEventListener('load', () => { for (let i = 0; i < 500; ++i)"
        " window.open('https://example.test/ad' + i); QCefClient.invokeMethod('opened') })</script>");
    Open(server.Url("/links"));
    ASSERT_TRUE(window.WaitFor("call opened")) << window.Dump();
    Run("document.getElementById('out').click()");
    // A ctrl-click made by the page is no user's either.
    Run("document.getElementById('plain').dispatchEvent(new MouseEvent('click', {ctrlKey: true}))");
    Run(kReportHref);
    EXPECT_TRUE(window.WaitFor("call here|" + server.Url("/links"))) << window.Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THAT(Opened(), testing::IsEmpty()) << window.Dump();
}

TEST_F(HandlerEngineTest, a_custom_scheme_link_reaches_the_main_client_with_its_exact_text_and_the_page_stays)
{
    server.Serve("/scheme", "<a id='go' href='zumbrane://open?x=1'>go</a>");
    Open(server.Url("/scheme"));
    Run("document.getElementById('go').click()");
    EXPECT_TRUE(window.WaitFor("scheme zumbrane://open?x=1")) << window.Dump();
    Run(kReportHref);
    EXPECT_TRUE(window.WaitFor("call here|" + server.Url("/scheme"))) << window.Dump();
    EXPECT_EQ(handler->GetMainBrowser()->GetMainFrame()->GetURL().ToString(), server.Url("/scheme"));
}

// A custom-scheme URL that the main client itself loads (CMD_SRV_LOAD_URL)
// made no request, so it never came back to the main client as 822.
TEST_F(HandlerEngineTest, a_custom_scheme_url_loaded_by_the_window_goes_to_the_main_client_and_the_page_stays)
{
    server.Serve("/start", "<p>start</p>");
    Open(server.Url("/start"));
    handler->GetMainBrowser()->GetMainFrame()->LoadURL("zumbrane://open?from=main-client");
    EXPECT_TRUE(window.WaitFor("scheme zumbrane://open?from=main-client")) << window.Dump();
    Run(kReportHref);
    EXPECT_TRUE(window.WaitFor("call here|" + server.Url("/start"))) << window.Dump();
}

TEST_F(HandlerEngineTest,
    pages_given_as_text_are_served_from_memory_or_loaded_directly_and_a_crash_reloads_the_served_one)
{
    server.Serve("/start", "<p>start</p>");
    Open(server.Url("/start"));
    const std::string origin = LocalPageOrigin();
    handler->SetHtml("<script>QCefClient.invokeMethod('page', 'one', location.href)</script>", false);
    ASSERT_TRUE(window.WaitFor("call page|one|" + origin)) << window.Dump();
    handler->SetHtml("<script>QCefClient.invokeMethod('page', 'two', location.href)</script>", true);
    ASSERT_TRUE(window.WaitFor("call page|two|" + origin)) << window.Dump();
    handler->GetMainBrowser()->GetMainFrame()->LoadURL("chrome://crash");
    EXPECT_TRUE(window.WaitForCount("call page|one|" + origin, 2)) << window.Dump();
    EXPECT_EQ(window.Count("call page|two|" + origin), 1) << window.Dump();
}

TEST_F(HandlerEngineTest, a_query_fails_in_the_page_with_minus_one)
{
    server.Serve("/query",
        "<script>QCefQuery({request: 'hello', onSuccess: () => {},"
        " onFailure: (code, text) => QCefClient.invokeMethod('failed', code, text)});</script>");
    Open(server.Url("/query"));
    EXPECT_TRUE(window.WaitFor("call failed|-1|The query has been canceled")) << window.Dump();
}

// Cookies are kept for http and https pages (the in-memory origin's
// included) and for no other kind of page.
TEST_F(HandlerEngineTest, only_http_and_https_pages_keep_cookies)
{
    const std::string keep = "<script>let kept; try { document.cookie = 'k=v'; kept = document.cookie }"
                             " catch (e) { kept = 'refused' } QCefClient.invokeMethod('cookie', kept)</script>";
    server.Serve("/cookie", keep);
    Open(server.Url("/cookie"));
    EXPECT_TRUE(window.WaitFor("call cookie|k=v")) << window.Dump();
    handler->SetHtml(keep, false);
    EXPECT_TRUE(window.WaitForCount("call cookie|k=v", 2)) << window.Dump();
    handler->GetMainBrowser()->GetMainFrame()->LoadURL("data:text/html," + keep);
    EXPECT_TRUE(window.WaitFor("call cookie|refused")) << window.Dump();
}

// The custom scheme's handler answers nothing (and Chromium requests no
// such URL): a resource of the scheme fails.
TEST_F(HandlerEngineTest, a_custom_scheme_resource_fails_to_load)
{
    server.Serve("/image",
        "<img src='zumbrane://action/logo.png'"
        " onload=\"QCefClient.invokeMethod('image', 'loaded')\""
        " onerror=\"QCefClient.invokeMethod('image', 'failed')\">");
    Open(server.Url("/image"));
    EXPECT_TRUE(window.WaitFor("call image|failed")) << window.Dump();
    EXPECT_EQ(window.Count("call image|loaded"), 0);
}

} // namespace
