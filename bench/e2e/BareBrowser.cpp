/*
 * Starts a headless Chromium on a throwaway profile and exchanges DevTools commands and events
 * with it. Call waits for a command's reply, while Post returns without one. The client's
 * callbacks put events into m_events under m_mutex and WaitEvent takes them out, so an event that
 * arrives before anyone waits for it is still found. A page starts with NewPage, whose session id
 * the later commands and waits for that page need. Failed calls and waits end the program through
 * Fail.
 */
#include "BareBrowser.h"

#include "BenchSupport.h"

#include "platform/engine/chromium/identity/BrowserIdentity.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace bench {

// The callbacks use the mutex, the queue and the hook, so m_client is declared after them and is
// built last.
BareBrowser::BareBrowser(const std::vector<std::string>& extraSwitches)
    : m_client([this](const std::string& session, const std::string& method,
                   Json params) { OnEvent(session, method, std::move(params)); },
        [] {}, [this](ScreencastFrame& frame) { OnFrame(frame); })
{
    char dir[] = "/tmp/zumbra-bench-XXXXXX";
    m_profile = mkdtemp(dir) ? dir : "";
    std::vector<std::string> args = { "--headless=new", "--remote-debugging-pipe", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-gpu",
        "--user-data-dir=" + m_profile, "--disable-site-isolation-trials", "--disable-back-forward-cache",
        "--disable-features=IsolateOrigins,site-per-process,BackForwardCache,WebUIOmniboxPopup,"
        "WebUIOmniboxAimPopup,WebUIOmniboxFullPopup,SpareRendererForSitePerProcess" };
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0)
        args.push_back("--no-sandbox");
    const char* browser = std::getenv("ZUMBRA_BROWSER");
    const std::string executable = browser && *browser ? browser : "/usr/lib/chromium/chromium";
    // What pages learn of the browser, as for the engine layer's pages.
    const std::vector<std::string> identity
        = BrowserIdentity::Switches(executable, BrowserIdentity::DesktopLanguages());
    args.insert(args.end(), identity.begin(), identity.end());
    // Chromium takes the last value of a repeated switch, so a caller's switch overrides one
    // above.
    args.insert(args.end(), extraSwitches.begin(), extraSwitches.end());
    args.push_back("about:blank");
    std::string error;
    if (!m_client.Start(executable, args, true, 20000, error))
        Fail("the bare browser did not start: " + error);
}

BareBrowser::~BareBrowser()
{
    // The browser has to stop first, as it could still write into the profile while the folder is
    // being removed.
    m_client.Stop(1000);
    if (!m_profile.empty())
        std::filesystem::remove_all(m_profile);
}

void BareBrowser::OnEvent(const std::string& session, const std::string& method, Json params)
{
    if (method == "Fetch.requestPaused") {
        // A paused request is answered here and never queued, so WaitEvent cannot see it.
        Post("Fetch.continueRequest", { { "requestId", params.value("requestId", "") } }, session);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_events.push_back({ session, method, std::move(params) });
    m_cv.notify_all();
}

void BareBrowser::OnFrame(const ScreencastFrame& frame)
{
    std::lock_guard lock(m_mutex);
    // The hook runs with m_mutex held: it must not call SetFrameHook or WaitEvent, which lock it
    // too, and a slow hook delays OnEvent.
    if (m_frameHook)
        m_frameHook(frame);
}

void BareBrowser::SetFrameHook(FrameHook hook)
{
    std::lock_guard lock(m_mutex);
    m_frameHook = std::move(hook);
}

std::string BareBrowser::NewPage(const std::string& url, bool pauseRequests)
{
    // The page starts blank so that its events are enabled before the real load begins; otherwise
    // the load event could be missed.
    auto target = Call("Target.createTarget", { { "url", "about:blank" } });
    auto attached
        = Call("Target.attachToTarget", { { "targetId", target["targetId"] }, { "flatten", true } });
    const std::string session = attached["sessionId"];
    Call("Page.enable", Json::object(), session);
    Call("Runtime.enable", Json::object(), session);
    Call("Page.setLifecycleEventsEnabled", { { "enabled", true } }, session);
    if (pauseRequests)
        Call("Fetch.enable",
            { { "patterns",
                Json::array({ { { "urlPattern", "*" }, { "requestStage", "Request" } },
                    { { "urlPattern", "*" }, { "resourceType", "Document" }, { "requestStage", "Response" } } }) } },
            session);
    Navigate(session, url);
    return session;
}

void BareBrowser::Navigate(const std::string& session, const std::string& url)
{
    // The url must load a new document, since a move within the same one yields no loaderId to
    // match.
    const Json navigation = Call("Page.navigate", { { "url", url } }, session);
    // The load of this navigation, not a late one of an earlier document.
    WaitEvent(session, "Page.lifecycleEvent", [&](const Json& p) {
        return p.value("name", "") == "load" && p.value("loaderId", "") == navigation.value("loaderId", "");
    });
}

Json BareBrowser::Call(const std::string& method, Json params, const std::string& session)
{
    DevToolsReply reply = m_client.SendAndWait(method, std::move(params), session);
    if (!reply.ok)
        Fail(method + " failed: " + reply.error);
    return reply.result;
}

void BareBrowser::Post(const std::string& method, Json params, const std::string& session)
{
    m_client.Send(method, std::move(params), session, {}, static_cast<CefThreadId>(-1));
}

Json BareBrowser::WaitEvent(
    const std::string& session, const std::string& method, const std::function<bool(const Json&)>& wanted)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->session == session && it->method == method && wanted(it->params)) {
                Json params = std::move(it->params);
                // Everything queued before the match goes too, whatever its session: with A, B,
                // match, D queued, only D stays. Waits must therefore follow the order in which
                // the events arrive.
                m_events.erase(m_events.begin(), it + 1);
                return params;
            }
        }
        // Any new event changes the size and causes a rescan from the front, so the 20 seconds
        // limit the silence between events, not the whole wait.
        const size_t seen = m_events.size();
        if (!m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() != seen; }))
            Fail("no " + method + " from the bare browser");
    }
}

} // namespace bench
