// The browser engine's own process dying under the engine layer: it is
// reaped and started again with every browser showing its page again, until
// it dies too often, when the engine is given up. Once, a dead engine left
// every page blank for good and later browsers without any page.
#include "LoopbackHttpServer.h"
#include "ProcessProbe.h"
#include "RecordingClient.h"

#include "platform/engine/Cef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <unistd.h>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Starts the engine with a restart rule and records what its lost handler hears.
class EngineRestartTest : public testing::Test {
protected:
    void Start(int restartLimit, int restartWindowMs)
    {
        CefSetEngineLostHandler([this](const std::string& reason) {
            std::lock_guard lock(m_mutex);
            m_lost.push_back(reason);
            m_cv.notify_all();
        });
        CefSettings settings;
        settings.log_severity = LOGSEVERITY_DISABLE;
        settings.engine_restart_limit = restartLimit;
        settings.engine_restart_window_ms = restartWindowMs;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    }
    void TearDown() override
    {
        CefShutdown();
        CefSetEngineLostHandler(nullptr);
    }

    // A browser on url whose main frame has loaded.
    CefRefPtr<RecordingClient> Open(const std::string& url)
    {
        CefRefPtr<RecordingClient> client = new RecordingClient();
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client, url, CefBrowserSettings(), nullptr));
        EXPECT_TRUE(client->WaitForPrefix("load-end main " + url)) << Dump(client);
        return client;
    }
    // Kills the engine's browser process and returns its pid.
    int KillEngine()
    {
        int engine = ChildOf(getpid());
        EXPECT_GT(engine, 0);
        if (engine > 0)
            kill(engine, SIGKILL);
        return engine;
    }
    std::vector<std::string> WaitLost(int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_lost.empty(); });
        return m_lost;
    }
    static std::string Dump(CefRefPtr<RecordingClient> client)
    {
        std::string out;
        for (const std::string& line : client->Lines())
            out += line + "\n";
        return out;
    }

    LoopbackHttpServer server;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lost;
};

TEST_F(EngineRestartTest, a_killed_engine_is_started_again_and_every_browser_shows_its_last_page_again)
{
    Start(3, 60000);
    server.Serve("/page", "<title>Page</title>");
    CefRefPtr<RecordingClient> byUrl = Open(server.Url("/page"));
    CefRefPtr<RecordingClient> byText = Open(server.Url("/page"));
    CefRefPtr<CefFrame> textFrame = byText->Browser()->GetMainFrame();
    textFrame->LoadString(
        "<script>QCefClient.invokeMethod('shown', location.href)</script>", "http://local.example.test/");
    const std::string shown = "message QCefClient#InvokeMethodNotify [i:"
        + std::to_string(textFrame->GetIdentifier())
        + ",s:invokeMethod,s:shown,s:http://local.example.test/] on ui";
    ASSERT_TRUE(byText->WaitForLine(shown)) << Dump(byText);
    ASSERT_TRUE(byText->WaitForLine("load-end main http://local.example.test/")) << Dump(byText);

    int engine = ChildOf(getpid());
    std::string profile = EntryOf(engine, "--user-data-dir=");
    std::string tmp = EntryOf(engine, "TMPDIR=", true);
    ASSERT_FALSE(profile.empty());
    // Chromium's temporary files go into the engine's own folder, beside the profile.
    EXPECT_EQ(tmp.substr(0, tmp.rfind('/')), profile.substr(0, profile.rfind('/')));
    KillEngine();

    EXPECT_TRUE(byUrl->WaitForCount("load-end main " + server.Url("/page"), 2)) << Dump(byUrl);
    EXPECT_EQ(byUrl->Count("load-start main on ui"), 2) << Dump(byUrl);
    // The direct text comes back with the main frame it was shown in.
    EXPECT_TRUE(byText->WaitForCount(shown, 2)) << Dump(byText);
    EXPECT_TRUE(byText->WaitForCount("load-end main http://local.example.test/", 2)) << Dump(byText);
    for (CefRefPtr<RecordingClient> client : { byUrl, byText }) {
        EXPECT_EQ(client->Count("after-created on ui"), 1) << "the browsers are the same ones";
        EXPECT_EQ(client->Count("before-close on ui"), 0);
    }
    int again = ChildOf(getpid());
    EXPECT_GT(again, 0);
    EXPECT_NE(again, engine);
    EXPECT_NE(access(profile.c_str(), F_OK), 0) << "the dead engine's folder is left: " << profile;
    EXPECT_TRUE(WaitLost(0).empty());
    // Browsers created after the restart come up as well.
    server.Serve("/later", "<title>Later</title>");
    Open(server.Url("/later"));
}

TEST_F(EngineRestartTest, a_second_death_within_the_window_gives_the_engine_up_and_one_after_it_does_not)
{
    const struct {
        int windowMs;
        bool givenUp;
    } cases[] = { { 60000, true }, { 1, false } };
    server.Serve("/page", "<title>Page</title>");
    for (const auto& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.windowMs) + " ms");
        m_lost.clear();
        Start(1, c.windowMs);
        CefRefPtr<RecordingClient> client = Open(server.Url("/page"));
        KillEngine();
        ASSERT_TRUE(client->WaitForCount("load-end main " + server.Url("/page"), 2)) << Dump(client);
        int engine = KillEngine();
        if (c.givenUp) {
            std::vector<std::string> lost = WaitLost();
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_THAT(lost[0], HasSubstr("killed by signal 9"));
            EXPECT_TRUE(client->WaitForLine("before-close on ui")) << Dump(client);
            EXPECT_TRUE(GroupEndsWithin(engine, 5000));
            EXPECT_EQ(ChildOf(getpid()), 0) << "no engine is started again";
            CefRefPtr<RecordingClient> later = new RecordingClient();
            EXPECT_FALSE(CefBrowserHost::CreateBrowser(
                CefWindowInfo(), later, server.Url("/page"), CefBrowserSettings(), nullptr));
            EXPECT_EQ(client->Count("load-end main " + server.Url("/page")), 2) << Dump(client);
        } else {
            EXPECT_TRUE(client->WaitForCount("load-end main " + server.Url("/page"), 3)) << Dump(client);
            EXPECT_TRUE(WaitLost(0).empty());
        }
        CefShutdown();
    }
}

} // namespace
