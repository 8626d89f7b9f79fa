// The engine layer against a real Chromium: pages served by a loopback
// HTTP server of the test, the client's callbacks recorded and awaited.
#include "LoopbackHttpServer.h"
#include "ProcessProbe.h"
#include "RecordingEngineTest.h"
#include "ScopedDesktopLanguage.h"
#include "tests/engine/FreeLoopbackPort.h"
#include "UntrustedHttpsServer.h"

#include "platform/engine/Cef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Fixture for the tests that share one recorded client. Each test serves its pages, calls Open,
// acts, then checks lines of the recording. A line that must come is waited for; a line that must
// not come is looked for after something later has been seen, or after a short sleep.
class ChromiumEngineTest : public RecordingEngineTest {
protected:
    // Creates a windowless browser on url and waits until its main frame loaded.
    void Open(const std::string& url)
    {
        // ASSERT_TRUE expands to a plain return, so Open has to stay a void function.
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(CefWindowInfo(), client, url, CefBrowserSettings(), nullptr));
        // Tests use client->Browser() as soon as Open returns, so the creation has to be recorded
        // before that.
        ASSERT_TRUE(client->WaitForLine("after-created on ui"));
        // A prefix is enough here, so a recorded address that goes on after url is accepted too.
        // Every test that counts load ends starts from this one, which is why a return to the
        // first page waits for a count of 2.
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + url)) << Dump();
    }
    // Joins the recording into one text, appended to failed checks so that the order of events can
    // be read from the test log.
    std::string Dump()
    {
        std::string out;
        for (const std::string& line : client->Lines())
            out += line + "\n";
        return out;
    }

    // Where the nth (from 1) recording of line is; past the end when absent.
    size_t Position(const std::string& line, int nth)
    {
        // The search runs over one copy, so lines recorded meanwhile change neither the indexes
        // nor the end value.
        std::vector<std::string> lines = client->Lines();
        // nth goes down on a match only, because && skips the decrement otherwise. With lines A,
        // B, A and nth 2, index 0 brings it to 1 and index 2 to 0, so 2 is returned.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line && --nth == 0)
                return i;
        // Greater than any index in this copy: with five lines it is 6. In EXPECT_LT a missing
        // line on the left therefore fails against one that was recorded.
        return lines.size() + 1;
    }

    LoopbackHttpServer server;
};

TEST_F(ChromiumEngineTest, a_page_with_an_iframe_reports_load_start_and_end_for_each_frame_and_its_title)
{
    // The iframe's src is relative and resolves against this server, so both frames load from the
    // same origin.
    server.Serve("/frames", "<title>Frames</title><iframe src='/child'></iframe>");
    server.Serve("/child", "<p>child</p>");
    Open(server.Url("/frames"));
    // Open has waited for the main frame only. The sub frame's end and the title may come later,
    // and the counts below are taken once, without waiting.
    EXPECT_TRUE(client->WaitForLine("load-end sub " + server.Url("/child"))) << Dump();
    EXPECT_TRUE(client->WaitForLine("title Frames")) << Dump();
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
    EXPECT_EQ(client->Count("load-start sub on ui"), 1) << Dump();
}

// Back and forward once came from Chromium's back-forward cache, which
// restores a page without any load event or title change: the window saw
// no load end, or one with the previous page's title.
TEST_F(ChromiumEngineTest, back_and_forward_load_the_page_again_and_name_it_before_its_load_end)
{
    server.Serve("/first", "<title>First</title>");
    server.Serve("/second", "<title>Second</title>");
    Open(server.Url("/first"));
    client->Browser()->GetMainFrame()->LoadURL(server.Url("/second"));
    ASSERT_TRUE(client->WaitForLine("load-end main " + server.Url("/second"))) << Dump();
    client->Browser()->GoBack();
    // The first load of /first was recorded in Open, so only a second load end shows that going
    // back loaded the page anew. A page restored from a cache would leave the count at 1 and time
    // out here.
    ASSERT_TRUE(client->WaitForCount("load-end main " + server.Url("/first"), 2)) << Dump();
    // The titles have to run First, Second, First, Second. This check puts the return to First
    // after the visit to Second, and the next one puts that title before the load end that belongs
    // to it.
    EXPECT_LT(Position("title Second", 1), Position("title First", 2)) << Dump();
    EXPECT_LT(Position("title First", 2), Position("load-end main " + server.Url("/first"), 2)) << Dump();
    client->Browser()->GoForward();
    ASSERT_TRUE(client->WaitForCount("load-end main " + server.Url("/second"), 2)) << Dump();
    // The same order for going forward: the second "title Second" has to stand before the second
    // load end of /second.
    EXPECT_LT(Position("title Second", 2), Position("load-end main " + server.Url("/second"), 2)) << Dump();
}

// The engine's target starts on about:blank; that placeholder's load once
// reached the client as a load end with an empty title before the page's
// own, and scripts queued for the page ran in the blank one.
TEST_F(ChromiumEngineTest, a_browser_created_with_a_url_reports_the_loads_of_that_url_only)
{
    server.Serve("/page", "<title>Page</title>");
    Open(server.Url("/page"));
    EXPECT_TRUE(client->WaitForLine("title Page")) << Dump();
    // An event that must not come cannot be waited for, so a stray load gets this long to show up
    // before the lines are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
    for (const std::string& line : client->Lines()) {
        EXPECT_EQ(line.find("about:blank"), std::string::npos) << Dump();
        // rfind with position 0 can match at the start only, so this is a prefix test. Whatever
        // main frame load end was recorded has to name /page.
        if (line.rfind("load-end main ", 0) == 0) {
            EXPECT_EQ(line, "load-end main " + server.Url("/page"));
        }
    }
    // Nor is that placeholder in the history.
    EXPECT_FALSE(client->Browser()->CanGoBack());
    // With nothing to go back to, the call must have no effect. Had the blank page been an entry,
    // a second load start would raise the count within the sleep.
    client->Browser()->GoBack();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
}

TEST_F(ChromiumEngineTest, a_title_set_by_script_after_load_is_reported)
{
    // The script changes the title 50 ms after it runs, so the two titles are separate changes and
    // both have to be reported.
    server.Serve(
        "/title", "<title>First</title><script>setTimeout(() => document.title = 'Second', 50)</script>");
    Open(server.Url("/title"));
    EXPECT_TRUE(client->WaitForLine("title First")) << Dump();
    EXPECT_TRUE(client->WaitForLine("title Second")) << Dump();
}

TEST_F(ChromiumEngineTest, a_binding_call_arrives_with_each_value_type_and_the_frame_id)
{
    // The first call passes an integer, a boolean, null, a fraction, a string and an object after
    // the method name. The second goes through another global function and is expected under its
    // own message name, without a frame id in front.
    server.Serve("/call",
        "<script>QCefClient.invokeMethod('m', 5, true, null, 2.5, 'x', {});"
        "javascript_callfunc('f', 1, 'a');</script>");
    Open(server.Url("/call"));
    // The script makes this call last, so its arrival is the signal to count both messages.
    ASSERT_TRUE(client->WaitForPrefix("message javascript_callfunc")) << Dump();
    int64_t frameId = client->Browser()->GetMainFrame()->GetIdentifier();
    // The arguments appear in call order behind the frame id and the function's name: 5 as i:5,
    // true as b:1, null as n, 2.5 as d:2.5 and 'x' as s:x. Whole and fractional numbers thus keep
    // different types.
    EXPECT_EQ(client->Count("message QCefClient#InvokeMethodNotify [i:" + std::to_string(frameId)
                  + ",s:invokeMethod,s:m,i:5,b:1,n,d:2.5,s:x,?7] on ui"),
        1)
        << Dump();
    EXPECT_EQ(client->Count("message javascript_callfunc [s:f,i:1,s:a] on ui"), 1) << Dump();
}

TEST_F(ChromiumEngineTest, execute_javascript_runs_in_the_frame_under_the_given_script_url)
{
    server.Serve("/blank", "<p>blank</p>");
    Open(server.Url("/blank"));
    // The stack of a new Error names the script it was made in, so the page itself reports under
    // which address the code ran. The last argument is the number given to the script's first
    // line.
    client->Browser()->GetMainFrame()->ExecuteJavaScript(
        "QCefClient.invokeMethod('stack', new Error('x').stack)", "http://scripts.example.test/run.js", 1);
    // Both parts have to be in the same recorded line; the predicate sees one line at a time.
    EXPECT_TRUE(client->WaitFor([](const std::string& l) {
        return l.find("s:stack,s:Error: x") != std::string::npos
            && l.find("http://scripts.example.test/run.js") != std::string::npos;
    })) << Dump();
}

// Answers one exact address with a fixed HTML page and leaves every other request to whoever comes
// next.
class PageProvider : public CefResourceManager::Provider {
public:
    PageProvider(std::string url, std::string page)
        : m_url(std::move(url))
        , m_page(std::move(page))
    {
    }
    bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override
    {
        if (request->url() != m_url)
            return false;
        // True may be returned only once Continue has been given a handler, since it tells the
        // manager that this provider deals with the request.
        request->Continue(new CefStreamResourceHandler(
            "text/html", CefStreamReader::CreateForData(m_page.data(), m_page.size())));
        return true;
    }

private:
    std::string m_url;
    std::string m_page;
};

TEST_F(ChromiumEngineTest, a_provider_serves_a_page_for_a_made_up_origin_which_keeps_that_origin)
{
    // Set before Open, so that the browser's first request already finds the manager.
    client->resources = new CefResourceManager();
    // The lambda captures its own CefRefPtr, so the task keeps the manager alive however late it
    // runs.
    CefPostTask(TID_IO, CefCreateClosureTask([resources = client->resources] {
        resources->AddProvider(
            new PageProvider("http://local.example.test/",
                "<title>Local</title><script>QCefClient.invokeMethod('origin', location.origin)</script>"),
            0, "");
    }));
    Open("http://local.example.test/");
    EXPECT_TRUE(client->WaitForPrefix("message QCefClient#InvokeMethodNotify")) << Dump();
    // location.origin has no trailing slash, unlike the address loaded. A page shown under a
    // substitute address would report another origin here.
    EXPECT_TRUE(client->WaitForText("s:origin,s:http://local.example.test")) << Dump();
    EXPECT_TRUE(client->WaitForLine("title Local")) << Dump();
}

TEST_F(ChromiumEngineTest, load_string_shows_the_text_under_the_given_url)
{
    server.Serve("/blank", "<p>blank</p>");
    Open(server.Url("/blank"));
    // The text carries a script that reports location.href, so the test checks the address the
    // page sees and not merely that the text was shown.
    client->Browser()->GetMainFrame()->LoadString(
        "<title>Text</title><script>QCefClient.invokeMethod('where', location.href)</script>",
        "http://local.example.test/");
    EXPECT_TRUE(client->WaitForText("s:where,s:http://local.example.test/")) << Dump();
    EXPECT_TRUE(client->WaitForLine("title Text")) << Dump();
}

// A direct text overtaken by another load once stayed waiting for its URL,
// and the next load of that URL showed it instead of the provider's page.
TEST_F(ChromiumEngineTest, an_overtaken_direct_text_never_shows_and_the_last_one_does)
{
    // The provider and the direct texts use the same address on purpose: which of them answered
    // can then be told only by the name the page reports.
    const std::string origin = "http://local.example.test/";
    client->resources = new CefResourceManager();
    CefPostTask(TID_IO, CefCreateClosureTask([resources = client->resources, origin] {
        resources->AddProvider(
            new PageProvider(origin, "<script>QCefClient.invokeMethod('shown', 'provider')</script>"), 0, "");
    }));
    server.Serve("/start", "<p>start</p>");
    server.Serve("/other", "<p>other</p>");
    Open(server.Url("/start"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    // Builds a page whose script reports its own name, so each text that is really shown leaves a
    // line of its own.
    auto text = [](const std::string& name) {
        return "<script>QCefClient.invokeMethod('shown', '" + name + "')</script>";
    };
    // Builds the full recorded line for such a report. The frame's identifier is read at each
    // call, so a wait for two equal lines also needs the identifier to be the same for both.
    auto shown = [&](const std::string& name) {
        return "message QCefClient#InvokeMethodNotify [i:" + std::to_string(main->GetIdentifier())
            + ",s:invokeMethod,s:shown,s:" + name + "] on ui";
    };
    // A burst: text, load, text. The last text shows.
    main->LoadString(text("first"), origin);
    main->LoadURL(server.Url("/other"));
    main->LoadString(text("last"), origin);
    // Waiting here separates the burst from the next case, so the following text does not overtake
    // "last".
    ASSERT_TRUE(client->WaitForLine(shown("last"))) << Dump();
    // Overtaken before its request: the next load of the URL is the provider's.
    main->LoadString(text("overtaken"), origin);
    main->LoadURL(server.Url("/other"));
    ASSERT_TRUE(client->WaitForCount("load-end main " + server.Url("/other"), 1)) << Dump();
    main->LoadURL(origin);
    ASSERT_TRUE(client->WaitForLine(shown("provider"))) << Dump();
    // And so is a reload after a renderer crash.
    main->LoadURL("chrome://crash");
    // The test asks for no reload itself. The second "provider" line has to come from the page
    // being loaded again after the crash.
    ASSERT_TRUE(client->WaitForPrefix("terminated ")) << Dump();
    EXPECT_TRUE(client->WaitForCount(shown("provider"), 2)) << Dump();
    // These counts come at the very end, so a text kept waiting would have had the later loads of
    // the same address to appear in.
    EXPECT_EQ(client->Count(shown("first")), 0) << Dump();
    EXPECT_EQ(client->Count(shown("overtaken")), 0) << Dump();
}

// After a failed load the main frame's URL was Chromium's error page
// (chrome-error://chromewebdata/), which a crash reload then reloaded.
TEST_F(ChromiumEngineTest, after_a_failed_load_the_frame_keeps_the_address_that_failed)
{
    server.Serve("/start", "<p>start</p>");
    Open(server.Url("/start"));
    // The load is meant to fail on a loopback port without a listener, so no outside network is
    // needed.
    const std::string refused = "http://127.0.0.1:1/nothing-listens";
    client->Browser()->GetMainFrame()->LoadURL(refused);
    // A failed load still ends, and its end names the address asked for rather than that of the
    // error page.
    EXPECT_TRUE(client->WaitForLine("load-end main " + refused)) << Dump();
    EXPECT_EQ(client->Browser()->GetMainFrame()->GetURL().ToString(), refused);
    for (const std::string& line : client->Lines())
        EXPECT_EQ(line.find("chrome-error"), std::string::npos) << line;
}

// OnBeforeBrowse once heard only the navigations a page started: a
// custom-scheme URL loaded by the browser itself, or reached by a redirect,
// never got to the main client.
TEST_F(ChromiumEngineTest, custom_scheme_urls_loaded_by_the_browser_or_reached_by_a_redirect_reach_on_before_browse)
{
    server.Serve("/stay", "<p>stay</p>");
    // ServeRaw gets the whole response, status line and headers included. The blank line ends the
    // headers, and the body is empty.
    server.ServeRaw("/jump",
        "HTTP/1.0 302 Found\r\nLocation: zumbrane://open?from=redirect\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    Open(server.Url("/stay"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    // One case goes straight to the custom scheme, the other through /jump. For the redirect the
    // address heard is the target, with from=redirect, and not that of /jump.
    const struct {
        std::string load;
        std::string heard;
    } cases[] = {
        { "zumbrane://open?x=2", "before-browse main zumbrane://open?x=2 on ui" },
        { server.Url("/jump"), "before-browse main zumbrane://open?from=redirect on ui" },
    };
    for (const auto& c : cases) {
        main->LoadURL(c.load);
        EXPECT_TRUE(client->WaitForLine(c.heard)) << c.load << "\n" << Dump();
    }
    // The page reports its own address, which shows that its script still runs and that neither
    // load replaced it.
    main->ExecuteJavaScript("QCefClient.invokeMethod('alive', location.href)", "", 1);
    EXPECT_TRUE(client->WaitForText("s:alive,s:" + server.Url("/stay"))) << Dump();
    // The one load start is that of /stay from Open, so neither of the two navigations counted as
    // a load.
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
}

TEST_F(ChromiumEngineTest, custom_scheme_navigations_reach_on_before_browse_and_the_page_stays)
{
    // Here the page's own script sets location.href, so the navigation starts in the page and not
    // through LoadURL.
    server.Serve("/stay", "<script>function go(u) { location.href = u; }</script>");
    Open(server.Url("/stay"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    main->ExecuteJavaScript("go('zumbrane://open?x=1')", "", 1);
    EXPECT_TRUE(client->WaitForLine("before-browse main zumbrane://open?x=1 on ui")) << Dump();
    // An ordinary http address with the host zumbrane has to reach the client in the same way as
    // the custom scheme.
    main->ExecuteJavaScript("go('http://zumbrane//path')", "", 1);
    EXPECT_TRUE(client->WaitForLine("before-browse main http://zumbrane//path on ui")) << Dump();
    // The page is still there and still answers.
    main->ExecuteJavaScript("QCefClient.invokeMethod('alive', location.href)", "", 1);
    EXPECT_TRUE(client->WaitForText("s:alive,s:" + server.Url("/stay"))) << Dump();
    EXPECT_EQ(main->GetURL().ToString(), server.Url("/stay"));
}

// A cancelled navigation once gave a load start and end of its own: the
// window sent the main client a second load end for a page that stayed.
TEST_F(ChromiumEngineTest, a_cancelled_navigation_reports_no_load)
{
    // One link for the custom scheme and one for the http form, each with an id so that a script
    // can click it.
    server.Serve("/links",
        "<a id='scheme' href='zumbrane://open?x=1'>scheme</a>"
        "<a id='http' href='http://zumbrane//path'>http</a>");
    Open(server.Url("/links"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    main->ExecuteJavaScript("document.getElementById('scheme').click()", "", 1);
    // The second click waits for this line; otherwise it could replace the first navigation before
    // the client had heard of it.
    ASSERT_TRUE(client->WaitForLine("before-browse main zumbrane://open?x=1 on ui")) << Dump();
    main->ExecuteJavaScript("document.getElementById('http').click()", "", 1);
    ASSERT_TRUE(client->WaitForLine("before-browse main http://zumbrane//path on ui")) << Dump();
    // The answer shows that the page outlived both cancelled navigations. A late load event then
    // gets the sleep below to appear.
    main->ExecuteJavaScript("QCefClient.invokeMethod('alive')", "", 1);
    ASSERT_TRUE(client->WaitForPrefix("message QCefClient#InvokeMethodNotify [i:"
        + std::to_string(main->GetIdentifier()) + ",s:invokeMethod,s:alive"))
        << Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
    EXPECT_EQ(client->Count("load-end main " + server.Url("/links")), 1) << Dump();
}

// Five hundred window.open calls of a page's own script once reached
// OnBeforePopup (and so the desktop's browser) five hundred times. Like
// Chromium's pop-up blocker, only a user's action opens anything now;
// EngineWindowTest clicks for the other side.
TEST_F(ChromiumEngineTest, window_open_without_a_user_gesture_is_blocked_and_the_opener_goes_on)
{
    server.Serve("/opener", "<p>opener</p>");
    server.Serve("/popup", "<p>popup</p>");
    Open(server.Url("/opener"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    // Five hundred plain calls and one with window features, as both ways of opening are to be
    // blocked. The message comes last in the script, so it arrives only if no call threw or held
    // the script up.
    main->ExecuteJavaScript("for (let i = 0; i < 500; ++i) window.open('/popup');"
                            "window.open('/popup', 'w', 'width=300,height=200');"
                            "QCefClient.invokeMethod('after-open')",
        "", 1);
    EXPECT_TRUE(client->WaitForPrefix("message QCefClient#InvokeMethodNotify [i:"
        + std::to_string(main->GetIdentifier()) + ",s:invokeMethod,s:after-open"))
        << Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client->Count("popup " + server.Url("/popup") + " disposition 4 gesture 0 on io"), 0) << Dump();
    EXPECT_EQ(client->Count("popup " + server.Url("/popup") + " disposition 6 gesture 0 on io"), 0) << Dump();
    EXPECT_EQ(client->Count("after-created popup on ui"), 0) << Dump();
    // Checked at the server, independently of the recording: a popup loaded without telling the
    // client would still be counted here.
    EXPECT_EQ(server.RequestsFor("/popup"), 0) << "a blocked popup loads nothing";
}

// A server asking for a password once ended the load on Chromium's error
// page. No credentials are ever given: the server's own refusal shows.
TEST_F(ChromiumEngineTest, an_authentication_request_is_refused_and_the_servers_answer_shows)
{
    // The refusal has a body with a title of its own, so "title Refused" proves that the server's
    // page is shown and not one made by Chromium.
    server.ServeRaw("/private",
        "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"staff\"\r\n"
        "Content-Type: text/html\r\nConnection: close\r\n\r\n<title>Refused</title>no entry");
    Open(server.Url("/private"));
    EXPECT_TRUE(client->WaitForLine("title Refused")) << Dump();
    // A second request would mean a retry with credentials, and the header check covers the
    // request that was made.
    EXPECT_EQ(server.RequestsFor("/private"), 1);
    EXPECT_THAT(server.LastRequest("/private"), testing::Not(HasSubstr("Authorization")));
}

// Chromium's warning page for a certificate nobody trusts offers to go on,
// and going on loads the page. Such a page never loads now, whatever the
// handler answers, and the page before it stays.
TEST_F(ChromiumEngineTest, a_page_behind_an_untrusted_certificate_never_loads_and_the_page_stays)
{
    UntrustedHttpsServer https;
    ASSERT_TRUE(https.Started()) << https.Problem();
    server.Serve("/stay", "<p>stay</p>");
    Open(server.Url("/stay"));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    main->LoadURL(https.Url("/"));
    // The exact code is expected, so the certificate must fail because its issuer is not trusted
    // and not for another reason.
    EXPECT_TRUE(client->WaitForLine(
        "certificate-error " + std::to_string(ERR_CERT_AUTHORITY_INVALID) + " " + https.Url("/") + " on ui"))
        << Dump();
    main->ExecuteJavaScript("QCefClient.invokeMethod('alive', location.href)", "", 1);
    EXPECT_TRUE(client->WaitForText("s:alive,s:" + server.Url("/stay"))) << Dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The only load start is that of /stay: the refused page has not begun to load even after the
    // pause.
    EXPECT_EQ(client->Count("load-start main on ui"), 1) << Dump();
    EXPECT_EQ(main->GetURL().ToString(), server.Url("/stay"));
}

TEST_F(ChromiumEngineTest, an_unanswered_query_fails_in_the_page_with_minus_one_and_the_canceled_text)
{
    CefMessageRouterConfig config;
    // These names become functions of the page, and the script below calls QCefQuery by exactly
    // this one.
    config.js_query_function = "QCefQuery";
    config.js_cancel_function = "QCefQueryCancel";
    client->router = CefMessageRouterBrowserSide::Create(config);
    // The handler overrides nothing, and the default OnQuery declines the query. With no handler
    // taking it, the router reports failure -1 with its canceled text.
    CefMessageRouterBrowserSide::Handler declining;
    client->router->AddHandler(&declining, false);
    server.Serve("/query",
        "<script>QCefQuery({request: 'hello', onSuccess: () => {},"
        " onFailure: (code, text) => QCefClient.invokeMethod('failed', code, text)});</script>");
    Open(server.Url("/query"));
    EXPECT_TRUE(client->WaitForText("s:failed,i:-1,s:The query has been canceled")) << Dump();
    // The router holds a plain pointer to a local object, so it has to be removed before the
    // handler goes out of scope.
    client->router->RemoveHandler(&declining);
}

TEST_F(ChromiumEngineTest, a_renderer_crash_is_reported_and_the_reloaded_page_works)
{
    server.Serve("/crash", "<script>QCefClient.invokeMethod('loaded')</script>");
    Open(server.Url("/crash"));
    // The page's script has run by now, so the crash hits a working page and not one still
    // loading.
    ASSERT_TRUE(client->WaitForPrefix("message QCefClient#InvokeMethodNotify")) << Dump();
    client->Browser()->GetMainFrame()->LoadURL("chrome://crash");
    EXPECT_TRUE(client->WaitForPrefix("terminated ")) << Dump();
    // One load end is from Open and the second from the load after the crash; the test does not
    // ask for that load itself.
    EXPECT_TRUE(client->WaitForCount("load-end main " + server.Url("/crash"), 2)) << Dump();
}

TEST_F(ChromiumEngineTest, a_suppressed_page_dialog_reaches_on_js_dialog_and_is_answered_cancel)
{
    client->suppressDialogs = true;
    server.Serve("/dialog", "<p>dialog</p>");
    Open(server.Url("/dialog"));
    // alert holds the script until it is answered, so the confirm can be reported only after the
    // alert was dealt with. Cancel makes confirm return false, which arrives as b:0.
    client->Browser()->GetMainFrame()->ExecuteJavaScript(
        "alert('hello'); QCefClient.invokeMethod('answer', confirm('sure?'))", "", 1);
    EXPECT_TRUE(client->WaitForLine("dialog 0 hello")) << Dump();
    EXPECT_TRUE(client->WaitForLine("dialog 1 sure?")) << Dump();
    EXPECT_TRUE(client->WaitForText("s:answer,b:0")) << Dump();
}

TEST_F(ChromiumEngineTest, close_browser_ends_with_on_before_close_on_the_ui_thread)
{
    server.Serve("/close", "<p>close</p>");
    Open(server.Url("/close"));
    // False asks for an ordinary close, not a forced one.
    client->Browser()->GetHost()->CloseBrowser(false);
    EXPECT_TRUE(client->WaitForLine("before-close on ui")) << Dump();
}

TEST(ChromiumDevToolsTest, show_dev_tools_opens_a_popup_browser_with_the_front_end_only_when_allowed)
{
    LoopbackHttpServer server;
    server.Serve("/page", "<p>inspect me</p>");
    // The setting is read at start, so each round runs a whole engine from CefInitialize to
    // CefShutdown. Both rounds share one process, so the engine has to be able to start again
    // after a shutdown.
    for (bool allowed : { false, true }) {
        CefSettings settings;
        settings.log_severity = LOGSEVERITY_DISABLE;
        // Set in both rounds, so remote_debugging_allowed alone decides the outcome.
        settings.remote_debugging_port = FreeLoopbackPort();
        settings.remote_debugging_allowed = allowed;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
        CefRefPtr<RecordingClient> client = new RecordingClient();
        CefBrowserHost::CreateBrowser(
            CefWindowInfo(), client, server.Url("/page"), CefBrowserSettings(), nullptr);
        ASSERT_TRUE(client->WaitForPrefix("load-end main " + server.Url("/page")));
        CefWindowInfo popup;
        popup.SetAsPopup(0, "DevTools");
        client->Browser()->GetHost()->ShowDevTools(popup, client, CefBrowserSettings(), CefPoint());
        // The refused round always waits its full time, hence one second; the allowed one returns
        // as soon as the popup exists and may take ten.
        bool opened = client->WaitForLine("after-created popup on ui", allowed ? 10000 : 1000);
        EXPECT_EQ(opened, allowed) << "remote debugging allowed: " << allowed;
        if (allowed) {
            // The front end has to come from the debugging port chosen above, which ties the popup
            // to this engine.
            EXPECT_TRUE(client->WaitForPrefix("load-end main http://127.0.0.1:"
                + std::to_string(settings.remote_debugging_port) + "/devtools/inspector.html"));
        }
        CefShutdown();
    }
}

// Starts the engine in a child process with a page open; returns the
// child's pid and the browser's process group.
std::pair<int, int> StartEngineInChild()
{
    // The child learns the browser's pid only after the fork, so it sends it back through this
    // pipe.
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    int child = fork();
    if (child == 0) {
        close(report[0]);
        CefSettings settings;
        settings.log_severity = LOGSEVERITY_DISABLE;
        // Stays 0 when the engine does not start, and the caller takes that as failure.
        int browser = 0;
        if (CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) {
            CefRefPtr<RecordingClient> client = new RecordingClient();
            CefBrowserHost::CreateBrowser(
                CefWindowInfo(), client, "data:text/html,<p>x</p>", CefBrowserSettings(), nullptr);
            // Waits for a loaded page so that a renderer runs by the time the pid is reported.
            client->WaitForPrefix("load-end main");
            browser = ChildOf(getpid());
        }
        // The result is stored only because an ignored write may draw a warning.
        [[maybe_unused]] ssize_t n = write(report[1], &browser, sizeof browser);
        // Keeps the engine up until the caller kills the child. _exit would skip the exit handlers
        // and static destructors copied from the test program.
        pause();
        _exit(0);
    }
    // The parent must drop its own write end: if the child dies early, read then returns 0 instead
    // of waiting for ever.
    close(report[1]);
    int browser = 0;
    EXPECT_EQ(read(report[0], &browser, sizeof browser), static_cast<ssize_t>(sizeof browser));
    close(report[0]);
    return { child, browser };
}

// Files a page offered for download once landed silently in ~/Downloads.
TEST(ChromiumDownloadTest, a_download_is_refused_and_nothing_is_written_to_the_users_folder)
{
    // The pid keeps test processes that run at the same time out of each other's folder.
    const fs::path home = fs::temp_directory_path() / ("engine-home-" + std::to_string(getpid()));
    fs::create_directories(home);
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    // Has to come before CefInitialize, because the browser takes over the environment it is
    // started with.
    setenv("HOME", home.c_str(), 1);
    LoopbackHttpServer server;
    server.Serve("/page", "<p>page</p>");
    // This content type is one Chromium does not display, so loading the address turns into a
    // download.
    server.Serve("/file.bin", std::string(4096, 'x'), "application/octet-stream");
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefBrowserHost::CreateBrowser(CefWindowInfo(), client, server.Url("/page"), CefBrowserSettings(), nullptr);
    ASSERT_TRUE(client->WaitForPrefix("load-end main " + server.Url("/page")));
    CefRefPtr<CefFrame> main = client->Browser()->GetMainFrame();
    main->LoadURL(server.Url("/file.bin"));
    // Polls the server every 20 ms for at most ten seconds, since the recording has no line to
    // wait for here.
    for (int waited = 0; server.RequestsFor("/file.bin") == 0 && waited < 10000; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(server.RequestsFor("/file.bin"), 1);
    // A download of 4 KiB from the loopback is written within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    main->ExecuteJavaScript("QCefClient.invokeMethod('alive', location.href)", "", 1);
    EXPECT_TRUE(client->WaitForText("s:alive,s:" + server.Url("/page")));
    CefShutdown();
    // Chromium's downloads go to ~/Downloads (the profile is elsewhere).
    std::vector<std::string> written;
    // recursive_directory_iterator throws on a missing folder, and a missing folder is a good
    // result here.
    if (fs::exists(home / "Downloads"))
        for (const auto& entry : fs::recursive_directory_iterator(home / "Downloads"))
            written.push_back(entry.path().string());
    // The message is evaluated on failure only, when written has at least one element, so front()
    // is valid.
    EXPECT_TRUE(written.empty()) << written.front();
    setenv("HOME", savedHome.c_str(), 1);
    fs::remove_all(home);
}

TEST(ChromiumProcessTest, killing_the_process_ends_the_whole_chromium_tree)
{
    auto [child, browser] = StartEngineInChild();
    // browser also serves as the process group's number below, so 0 must not get past this line.
    ASSERT_GT(browser, 0);
    EXPECT_GE(GroupMembers(browser).size(), 3u) << "browser, zygote and renderer run";
    // SIGKILL cannot be caught, so no shutdown code runs in the child and the browser's group has
    // to end without it.
    kill(child, SIGKILL);
    // Reaps the child, so that it does not remain as a zombie.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(GroupEndsWithin(browser, 5000)) << GroupMembers(browser).size() << " processes left";
}

TEST(ChromiumProcessTest, shutdown_ends_the_whole_chromium_tree_and_removes_its_profile)
{
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    int browser = ChildOf(getpid());
    ASSERT_GT(browser, 0);
    // Read from the running browser's command line, as it is gone after CefShutdown.
    std::string profile = EntryOf(browser, "--user-data-dir=");
    CefShutdown();
    // Checked at once, without a grace period: the group has to be gone when CefShutdown returns.
    EXPECT_TRUE(GroupMembers(browser).empty());
    // Without this an empty path would satisfy the next check, since access fails on it as well.
    EXPECT_FALSE(profile.empty());
    EXPECT_NE(access(profile.c_str(), F_OK), 0) << profile << " is left";
}

// A browser slow to end once held the process's end for two seconds, which
// on top of the channel's loss detection went past the seven seconds the
// main client gives the web process to go. This stand-in never ends when
// asked: only the kill after the grace can end its group.
// The engine started on a Chinese desktop.
class DesktopLanguageTest : public ChromiumEngineTest {
protected:
    ScopedDesktopLanguage language { "zh_CN.UTF-8" };
};

// Pages saw a headless browser that a program drives ("HeadlessChrome" in
// the user agent, navigator.webdriver true), which pages with bot checks
// refuse, and en-US whatever the desktop's language.
TEST_F(DesktopLanguageTest, pages_see_a_desktop_browser_in_the_desktops_language)
{
    server.Serve("/who",
        "<script>document.title = [navigator.language, navigator.languages.join(), navigator.webdriver,"
        " /Headless/.test(navigator.userAgent), Intl.DateTimeFormat().resolvedOptions().locale].join(' ')"
        "</script>");
    Open(server.Url("/who"));
    EXPECT_TRUE(client->WaitForLine("title zh-CN zh-CN,zh false false zh-CN")) << Dump();
    EXPECT_THAT(server.LastRequest("/who"), HasSubstr("Accept-Language: zh-CN,zh"));
}

TEST(ChromiumProcessTest, a_browser_that_does_not_end_when_asked_is_killed_with_its_group_at_shutdown)
{
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    // ZUMBRA_BIN_DIR has to be set, as a std::string cannot be made from a null pointer.
    settings.browser_executable_path
        = std::string(std::getenv("ZUMBRA_BIN_DIR")) + "/engine_unclosing_browser";
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    int browser = ChildOf(getpid());
    ASSERT_GT(browser, 0);
    for (int waited = 0; GroupMembers(browser).size() < 2 && waited < 2000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(GroupMembers(browser).size(), 2u) << "the stand-in and its child run";
    CefShutdown();
    // Polls for up to ten seconds, unlike the ordinary shutdown test, which expects an empty group
    // at once.
    EXPECT_TRUE(GroupEndsWithin(browser, 10000)) << GroupMembers(browser).size() << " processes left";
}

TEST(ChromiumProcessTest, a_missing_browser_fails_initialize_and_no_browser_comes_up)
{
    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    settings.browser_executable_path = "/nonexistent/chromium";
    EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    CefRefPtr<RecordingClient> client = new RecordingClient();
    // Without a browser process the call has to report failure rather than accept a page that can
    // never load.
    EXPECT_FALSE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client, "about:blank", CefBrowserSettings(), nullptr));
    EXPECT_TRUE(CefPostTask(TID_UI, CefCreateClosureTask([] {}))) << "the engine threads still run";
    // Needed even though CefInitialize failed, because the threads checked above are still
    // running.
    CefShutdown();
}

} // namespace
