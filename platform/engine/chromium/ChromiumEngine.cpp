/*
 * Keeps one headless Chromium child running and connects its DevTools targets to the browser
 * objects of the application. Initialize starts the engine threads before the child, whose events
 * pass through OnEvent to the UI or IO thread. A new browser gets a target from StartTarget, is
 * bound to its session by Claim, and leaves the tables through Forget. The target and popup tables
 * are unlocked and belong to the UI thread; m_bySession, the scheme factories and m_client are
 * reached from other threads under mutexes. When the child dies, the surviving browsers move to a
 * new one until the restart limit is used up.
 */
#include "platform/engine/chromium/ChromiumEngine.h"

#include "platform/engine/chromium/devtools/JsonFields.h"
#include "platform/engine/chromium/identity/BrowserIdentity.h"
#include "platform/engine/chromium/RequestInterceptor.h"
#include "platform/engine/chromium/WindowMessagePump.h"
#include "platform/engine/CommandLine.h"
#include "platform/engine/EngineThreads.h"
#include "platform/engine/SchemeRegistrar.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include <glog/logging.h>

namespace {

constexpr char kDefaultBrowser[] = "/usr/lib/chromium/chromium";
// Passed to the client's Start as the bound for bringing the child up; StartBrowserProcess runs on
// its caller's thread, so this can also hold up the UI thread during a restart.
constexpr int kStartTimeoutMs = 15000;
// Browser.close ends Chromium in about 0.1-0.4 s. Its profile is thrown
// away, so nothing is lost when a slower one is killed: the web process's
// end after a lost main client must stay within the main client's bound.
constexpr int kCloseGraceMs = 500;
// A popup target waits this long for the page's decision before it is closed.
constexpr int kPopupWaitMs = 1500;
// A child whose pipe closed is given this long to end by itself (so that
// the log says how it ended) before its group is killed.
constexpr int kGoneGraceMs = 200;

// The setting wins over ZUMBRA_BROWSER, which wins over the built-in path. An environment variable
// that is set but empty counts as unset.
std::string BrowserExecutable(const CefSettings& settings)
{
    if (!settings.browser_executable_path.empty())
        return settings.browser_executable_path.ToString();
    if (const char* env = std::getenv("ZUMBRA_BROWSER"); env && *env)
        return env;
    return kDefaultBrowser;
}

// FTW_DEPTH visits a folder's contents before the folder itself, so remove() finds it empty.
// FTW_PHYS does not follow symbolic links: the link goes, its target stays. The first entry that
// cannot be removed ends the walk and leaves the rest, and callers are not told.
void RemoveTree(const std::string& path)
{
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Each child's folder is /tmp/zumbra-engine-<pid>-XXXXXX, with its profile
// and, as its TMPDIR, the folder where Chromium leaves its temporary files.
// A process that was killed could not remove its own; the next start
// removes those whose process is gone.
constexpr char kProfilePrefix[] = "/tmp/zumbra-engine-";

// Goes by the process id in the folder's name, so the folders of other running instances, and of
// this process, are kept.
void RemoveAbandonedProfiles()
{
    DIR* tmp = opendir("/tmp");
    // When /tmp cannot be opened the condition yields null at once and nothing is removed.
    while (dirent* entry = tmp ? readdir(tmp) : nullptr) {
        std::string name = entry->d_name;
        if (name.rfind("zumbra-engine-", 0) != 0)
            continue;
        // atoi stops at the first character that is not a digit: "zumbra-engine-4242-aB3xYz" gives
        // 4242. A name without a number gives 0 and is left alone by the test below.
        int pid = std::atoi(name.c_str() + std::strlen("zumbra-engine-"));
        // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone means it
        // is gone; EPERM means it lives under another user, so its folder must stay.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            RemoveTree("/tmp/" + name);
    }
    if (tmp)
        closedir(tmp);
}

std::string UrlHost(const std::string& url)
{
    size_t start = url.find("://");
    if (start == std::string::npos)
        return std::string();
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

ChromiumEngine& ChromiumEngine::Instance()
{
    static ChromiumEngine engine;
    return engine;
}

// Reads m_userDataDir, so StartBrowserProcess must have set it for the new child first. It also
// sets m_devToolsPort and is run again at each restart.
std::vector<std::string> ChromiumEngine::BuildArguments()
{
    const CefSettings& settings = m_settings;
    std::vector<std::string> args = {
        "--headless=new",
        "--remote-debugging-pipe",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-gpu",
        "--user-data-dir=" + m_userDataDir,
        // Every frame of a page stays in the page's own session. Back and
        // forward load the page again: a page restored from the
        // back-forward cache reports no load and no title. A new document
        // keeps its frame's host (no RenderDocument): with a new host the
        // page session stops answering the old document's dialogs until the
        // new one commits, and the commit waits for that very dialog, so a
        // page that opened one during a navigation hung for good.
        "--disable-site-isolation-trials",
        "--disable-back-forward-cache",
        "--disable-features=IsolateOrigins,site-per-process,BackForwardCache,WebUIOmniboxPopup,"
        "WebUIOmniboxAimPopup,WebUIOmniboxFullPopup,SpareRendererForSitePerProcess,RenderDocument",
    };
    // The sandbox needs an unprivileged user; as root Chromium refuses to start with it.
    if (geteuid() == 0)
        args.push_back("--no-sandbox");
    // Cleared first, so the port stays 0 unless the settings both allow remote debugging and name
    // a port from 1 to 65535.
    m_devToolsPort = 0;
    if (settings.remote_debugging_port > 0 && settings.remote_debugging_port < 65536
        && settings.remote_debugging_allowed) {
        m_devToolsPort = settings.remote_debugging_port;
        args.push_back("--remote-debugging-port=" + std::to_string(m_devToolsPort));
        args.push_back("--remote-debugging-address=127.0.0.1");
        // The developer-tools front end served on that port may connect back.
        args.push_back("--remote-allow-origins=http://127.0.0.1:" + std::to_string(m_devToolsPort));
    }
    // Pages see a desktop browser; the application's own switches come
    // after, so they can say otherwise.
    const std::vector<std::string> identity
        = BrowserIdentity::Switches(BrowserExecutable(settings), m_languages);
    args.insert(args.end(), identity.begin(), identity.end());
    args.insert(args.end(), m_extraSwitches.begin(), m_extraSwitches.end());
    args.push_back("about:blank");
    return args;
}

// Returns whether the child came up. Even on a failed start the engine threads keep running, so
// Shutdown is still needed before another Initialize can succeed.
bool ChromiumEngine::Initialize(
    const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application)
{
    // Running threads mark an engine already initialized; a second call changes nothing.
    if (EngineThreads::Instance().IsRunning())
        return false;
    m_app = application;
    m_settings = settings;
    // Collects the application's switches before the child starts, because they can only be given
    // on its command line; BuildArguments adds them again for every restart.
    CefRefPtr<CefCommandLine> extra = CefCommandLine::CreateCommandLine();
    if (application) {
        application->OnBeforeCommandLineProcessing(CefString(), extra);
        application->OnRegisterCustomSchemes(new SchemeRegistrar());
    }
    m_extraSwitches.clear();
    for (const CefString& s : extra->GetSwitches())
        m_extraSwitches.push_back(s.ToString());
    m_languages = BrowserIdentity::DesktopLanguages();
    // The threads must run before the child does, since the client's callbacks post their work to
    // them.
    EngineThreads::Instance().Start([] { return std::make_unique<WindowMessagePump>(); });

    RemoveAbandonedProfiles();
    // Set first: a child that dies at once is restarted.
    m_available = true;
    std::string error;
    bool started = StartBrowserProcess(error);
    if (!started)
        std::fprintf(stderr, "engine: the browser %s did not start: %s; no browser will come up\n",
            BrowserExecutable(settings).c_str(), error.c_str());
    m_available = started;
    CefRefPtr<CefBrowserProcessHandler> handler
        = application ? application->GetBrowserProcessHandler() : nullptr;
    // Posted even when the start failed, so the application still gets its callback; CreateBrowser
    // then returns false because m_available is off.
    if (handler)
        CefPostTask(TID_UI, CefCreateClosureTask([handler] { handler->OnContextInitialized(); }));
    return started;
}

// Makes a fresh folder, starts the child in it and sets up target attachment before publishing the
// client. If the launch or a set-up command fails, the child is stopped, its folder removed and
// error filled in, while m_client stays as it was. Both Initialize and the restart loop rely on
// this to try again from a clean state.
bool ChromiumEngine::StartBrowserProcess(std::string& error)
{
    std::string pattern = std::string(kProfilePrefix) + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data())) {
        error = std::string("no temporary folder: ") + std::strerror(errno);
        return false;
    }
    m_engineDir = dir.data();
    m_userDataDir = m_engineDir + "/profile";
    std::string tmp = m_engineDir + "/tmp";
    mkdir(m_userDataDir.c_str(), 0700);
    mkdir(tmp.c_str(), 0700);

    // Each child gets its own number, captured by its callbacks. An event or end that arrives late
    // from an earlier child no longer matches and is dropped instead of reaching the browsers of
    // the new one.
    uint64_t generation = ++m_generation;
    auto client = std::make_shared<DevToolsClient>(
        [this, generation](const std::string& sessionId, const std::string& method, Json params) {
            if (generation == m_generation)
                OnEvent(sessionId, method, std::move(params));
        },
        [this, generation] {
            CefPostTask(
                TID_UI, CefCreateClosureTask([this, generation] { OnBrowserProcessGone(generation); }));
        },
        [this, generation](ScreencastFrame& frame) {
            // Frames skip the task queue and go to the browser on the thread that delivers them; a
            // frame whose session has no browser is dropped.
            if (generation != m_generation)
                return;
            if (CefRefPtr<ChromiumBrowser> browser = BrowserBySession(frame.sessionId))
                browser->OnScreencastFrame(frame);
        });
    bool quiet = m_settings.log_severity == LOGSEVERITY_DISABLE;
    bool started = client->Start(BrowserExecutable(m_settings), BuildArguments(), quiet, kStartTimeoutMs,
        error, { "TMPDIR=" + tmp });
    if (started) {
        // With waitForDebuggerOnStart a new target stays paused until
        // Runtime.runIfWaitingForDebugger is sent on its session, which leaves time to set it up
        // before its first load. So whatever attaches must be claimed or let go. With flatten, all
        // sessions share this one connection and are told apart by sessionId.
        DevToolsReply reply = client->SendAndWait("Target.setAutoAttach",
            { { "autoAttach", true }, { "waitForDebuggerOnStart", true }, { "flatten", true } });
        // No download handler: nothing a page offers is written to the disk.
        if (reply.ok)
            reply = client->SendAndWait("Browser.setDownloadBehavior", { { "behavior", "deny" } });
        started = reply.ok;
        error = reply.error;
    }
    if (!started) {
        client->Stop(0);
        RemoveTree(m_engineDir);
        m_engineDir.clear();
        return false;
    }
    // Published only once set-up succeeded. Until then Send answers "browser gone", and
    // OnBrowserProcessGone finds no client and leaves the failure to this method's caller.
    std::lock_guard lock(m_clientMutex);
    m_client = client;
    return true;
}

// Hands out a shared reference, so a caller can finish its command even if the client is swapped
// out of m_client meanwhile.
std::shared_ptr<DevToolsClient> ChromiumEngine::Client()
{
    std::lock_guard lock(m_clientMutex);
    return m_client;
}

// Replaces any earlier handler. GiveUp calls it on the engine UI thread, once no more restarts are
// allowed.
void ChromiumEngine::SetLostHandler(std::function<void(const std::string& reason)> handler)
{
    std::lock_guard lock(m_lostMutex);
    m_lostHandler = std::move(handler);
}

// Runs on the UI thread: takes the dead client out, empties the tables, tells every browser, then
// starts children until one comes up or the allowance is spent.
void ChromiumEngine::OnBrowserProcessGone(uint64_t generation)
{
    if (generation != m_generation || !m_available)
        return; // one stopped on purpose, or already replaced
    std::shared_ptr<DevToolsClient> gone;
    {
        std::lock_guard lock(m_clientMutex);
        gone.swap(m_client);
    }
    if (!gone)
        return; // it died while it started; that start failed
    pid_t pid = gone->BrowserPid();
    // Reaps it (killing it and its group when it only closed its pipe);
    // the reader thread ends here, not on its own thread.
    gone->Stop(kGoneGraceMs);
    std::string reason = "the browser process " + std::to_string(pid) + " ended (" + gone->BrowserExit() + ")";
    LOG(INFO) << "engine lost: " << reason;
    RemoveTree(m_engineDir);
    m_engineDir.clear();

    // Every browser loses its target; popups (developer tools) and browsers
    // being closed end with it, the others come back in a new one.
    std::vector<std::pair<CefRefPtr<ChromiumBrowser>, std::string>> browsers;
    // The list holds its own references, so the tables can be emptied before any browser is told.
    // Browsers still waiting for their target are in m_awaitingAttach only and need the second
    // loop.
    for (auto& [target, browser] : m_byTarget)
        browsers.emplace_back(browser, browser->FirstUrl());
    for (auto& [target, pending] : m_awaitingAttach)
        browsers.push_back(pending);
    m_byTarget.clear();
    m_awaitingAttach.clear();
    m_unclaimed.clear();
    m_openers.clear();
    {
        // Unlike the tables above, this one is read by BrowserBySession on other threads, hence
        // the lock.
        std::lock_guard lock(m_mutex);
        m_bySession.clear();
    }
    std::vector<std::pair<CefRefPtr<ChromiumBrowser>, std::string>> again;
    for (auto& entry : browsers) {
        if (entry.first->IsPopup() || entry.first->IsClosing()) {
            entry.first->FinishClose();
        } else {
            entry.first->LoseTarget();
            again.push_back(entry);
        }
    }

    // A start that fails goes round again and uses up another restart, so a browser that cannot
    // start ends in GiveUp once the limit is reached within the window.
    for (;;) {
        if (!MayRestart()) {
            // The waiting browsers are closed before the lost handler hears of it, so none is left
            // without a target or a close.
            for (auto& [browser, url] : again)
                browser->FinishClose();
            GiveUp(reason);
            return;
        }
        LOG(INFO) << "engine restart " << m_restarts.size() << " of " << m_settings.engine_restart_limit
                  << " allowed within " << m_settings.engine_restart_window_ms << " ms, browsers=" << again.size();
        std::string error;
        if (StartBrowserProcess(error))
            break;
        reason = "the browser did not start again: " + error;
        LOG(INFO) << "engine lost: " << reason;
    }
    // Only now is there a client again; StartTarget before this point would get a failed reply and
    // the browser would never come up.
    for (auto& [browser, url] : again)
        StartTarget(browser, url);
}

// Counts restarts in a sliding window and records the one it allows; a refusal is not recorded.
// With a limit of 3 and a window of 60000 ms, restarts at 0, 10 and 20 s fill it: a request at 30
// s is refused, one at 60 s is allowed because the first is then exactly 60000 ms old and drops
// out. A limit of 0 allows none.
bool ChromiumEngine::MayRestart()
{
    auto now = std::chrono::steady_clock::now();
    auto window = std::chrono::milliseconds(m_settings.engine_restart_window_ms);
    while (!m_restarts.empty() && now - m_restarts.front() >= window)
        m_restarts.pop_front();
    if (static_cast<int>(m_restarts.size()) >= m_settings.engine_restart_limit)
        return false;
    m_restarts.push_back(now);
    return true;
}

// Switching m_available off makes CreateBrowser refuse new browsers and OnBrowserProcessGone
// ignore further ends.
void ChromiumEngine::GiveUp(const std::string& reason)
{
    m_available = false;
    LOG(INFO) << "engine given up after " << m_restarts.size() << " restarts within "
              << m_settings.engine_restart_window_ms << " ms: " << reason;
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(m_lostMutex);
        // Copied under the lock and called outside it, so the handler may itself call
        // SetLostHandler without a deadlock.
        handler = m_lostHandler;
    }
    if (handler)
        handler(reason);
}

// Waits for a task on the UI thread, so it must be called from another thread. The order matters:
// browsers close while the child and the threads still work, then the child stops, then the
// threads, and the tables go last. A call when nothing runs does nothing.
void ChromiumEngine::Shutdown()
{
    if (!EngineThreads::Instance().IsRunning())
        return;
    m_available = false;
    // Every browser hears OnBeforeClose before the engine goes.
    std::promise<void> closed;
    // The wait happens only if the task was accepted; otherwise nobody would fulfil the promise.
    // Capturing it by reference is sound because this method does not return before the task has
    // set it.
    if (CefPostTask(TID_UI, CefCreateClosureTask([this, &closed] {
            std::vector<CefRefPtr<ChromiumBrowser>> browsers;
            for (auto& [target, browser] : m_byTarget)
                browsers.push_back(browser);
            for (auto& [target, pending] : m_awaitingAttach)
                browsers.push_back(pending.first);
            for (auto& browser : browsers)
                browser->FinishClose();
            m_awaitingAttach.clear();
            m_unclaimed.clear();
            m_openers.clear();
            closed.set_value();
        })))
        closed.get_future().wait();
    // The child's end from here on is no loss.
    ++m_generation;
    std::shared_ptr<DevToolsClient> client;
    {
        // Swapped out under the lock but stopped outside it, so a concurrent Send gets "browser
        // gone" at once instead of waiting out the child's grace time.
        std::lock_guard lock(m_clientMutex);
        client.swap(m_client);
    }
    if (client)
        client->Stop(kCloseGraceMs);
    EngineThreads::Instance().Stop();
    client.reset();
    {
        std::lock_guard lock(m_mutex);
        m_bySession.clear();
        m_schemeFactories.clear();
    }
    // Needs no lock: the UI thread that uses this table has ended.
    m_byTarget.clear();
    if (!m_engineDir.empty())
        RemoveTree(m_engineDir);
    m_engineDir.clear();
    m_userDataDir.clear();
    m_restarts.clear();
    m_app = nullptr;
}

// An empty sessionId addresses the browser process itself, not a page. Without a client it returns
// 0, and the failed reply is posted to replyThread rather than called from here, so a caller is
// never re-entered while it is still sending.
int ChromiumEngine::Send(const std::string& method, Json params, const std::string& sessionId,
    DevToolsClient::ReplyCallback callback, CefThreadId replyThread, int timeoutMs)
{
    std::shared_ptr<DevToolsClient> client = Client();
    if (!client) {
        if (callback)
            CefPostTask(replyThread, CefCreateClosureTask([callback] {
                callback(DevToolsReply { false, Json(), "browser gone" });
            }));
        return 0;
    }
    return client->Send(method, std::move(params), sessionId, std::move(callback), replyThread, timeoutMs);
}

// A null factory removes the entry. An empty domain registers the fallback for every host of the
// scheme that has no entry of its own.
void ChromiumEngine::RegisterSchemeHandlerFactory(
    const std::string& scheme, const std::string& domain, CefRefPtr<CefSchemeHandlerFactory> factory)
{
    std::lock_guard lock(m_mutex);
    if (factory)
        m_schemeFactories[{ scheme, domain }] = factory;
    else
        m_schemeFactories.erase({ scheme, domain });
}

CefRefPtr<CefSchemeHandlerFactory> ChromiumEngine::SchemeHandlerFactoryFor(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return nullptr;
    std::string scheme = url.substr(0, colon);
    std::lock_guard lock(m_mutex);
    auto it = m_schemeFactories.find({ scheme, UrlHost(url) });
    if (it == m_schemeFactories.end())
        it = m_schemeFactories.find({ scheme, std::string() });
    return it == m_schemeFactories.end() ? nullptr : it->second;
}

// Usable on any thread. The returned reference keeps the browser alive after the lock is released;
// an unknown session gives null.
CefRefPtr<ChromiumBrowser> ChromiumEngine::BrowserBySession(const std::string& sessionId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_bySession.find(sessionId);
    return it == m_bySession.end() ? nullptr : it->second;
}

// True means only that the work was queued. The window and target are made later on the UI thread,
// and a target that fails then is not reported here.
bool ChromiumEngine::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
    const std::string& url, const CefBrowserSettings& settings)
{
    if (!m_available)
        return false;
    CefRefPtr<ChromiumBrowser> browser
        = new ChromiumBrowser(m_nextBrowserId.fetch_add(1), client, windowInfo, settings, false);
    return CefPostTask(TID_UI, CefCreateClosureTask([this, browser, url] {
        browser->CreateView();
        StartTarget(browser, url);
    }));
}

// Does its work at once instead of posting it, and touches the unlocked tables, so it belongs on
// the UI thread. The popup mark means the browser is closed, not restored, when the child dies.
void ChromiumEngine::CreatePopupBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
    const CefBrowserSettings& settings, const std::string& url, CefRefPtr<ChromiumBrowser>* created)
{
    CefRefPtr<ChromiumBrowser> browser
        = new ChromiumBrowser(m_nextBrowserId.fetch_add(1), client, windowInfo, settings, true);
    *created = browser;
    browser->CreateView();
    StartTarget(browser, url);
}

// The reply with the target's id and the event that it attached can be handled in either order. If
// the event came first, OnAttached left the session in m_unclaimed and the browser claims it here;
// if the reply is first, the browser waits in m_awaitingAttach for OnAttached. The target starts
// at about:blank and the real URL travels along to Attach.
void ChromiumEngine::StartTarget(CefRefPtr<ChromiumBrowser> browser, const std::string& url)
{
    Send(
        "Target.createTarget", { { "url", "about:blank" } }, {},
        [this, browser, url](const DevToolsReply& reply) {
            if (!reply.ok)
                return; // no target: this browser never comes up
            std::string targetId = JsonFields::Text(reply.result, "targetId");
            auto it = m_unclaimed.find(targetId);
            if (it != m_unclaimed.end()) {
                std::string sessionId = it->second;
                m_unclaimed.erase(it);
                Claim(browser, sessionId, targetId, url);
            } else {
                m_awaitingAttach[targetId] = { browser, url };
            }
        },
        TID_UI);
}

// Both tables are filled before Attach lets the page run, so its first events and paused requests
// already find their browser.
void ChromiumEngine::Claim(CefRefPtr<ChromiumBrowser> browser, const std::string& sessionId,
    const std::string& targetId, const std::string& initialUrl)
{
    {
        std::lock_guard lock(m_mutex);
        m_bySession[sessionId] = browser;
    }
    m_byTarget[targetId] = browser;
    browser->Attach(sessionId, targetId, initialUrl);
}

// Looks the entries up by the browser's own ids, so it must be called while the browser still
// holds them. Popups still queued for this opener are forgotten too, and a later MatchPopups for
// it returns at once.
void ChromiumEngine::Forget(CefRefPtr<ChromiumBrowser> browser)
{
    {
        std::lock_guard lock(m_mutex);
        m_bySession.erase(browser->SessionId());
    }
    m_byTarget.erase(browser->TargetId());
    m_openers.erase(browser->TargetId());
}

// Sorts events by thread: those without a session concern the browser process and go to the UI
// thread, paused requests go to the IO thread, and the rest go to their browser on the UI thread.
void ChromiumEngine::OnEvent(const std::string& sessionId, const std::string& method, Json params)
{
    if (sessionId.empty()) {
        CefPostTask(TID_UI, CefCreateClosureTask([this, method, params] { OnBrowserEvent(method, params); }));
        return;
    }
    if (method == "Fetch.authRequired") {
        // No credentials are ever given: the page gets the server's refusal.
        Send("Fetch.continueWithAuth",
            { { "requestId", JsonFields::Text(params, "requestId") },
                { "authChallengeResponse", { { "response", "CancelAuth" } } } },
            sessionId, {}, TID_IO);
        return;
    }
    if (method == "Fetch.requestPaused") {
        CefRefPtr<ChromiumBrowser> browser = BrowserBySession(sessionId);
        if (!browser) {
            // A paused request stays held until it is answered, so one that no browser can decide
            // on is let through unchanged.
            Send("Fetch.continueRequest", { { "requestId", JsonFields::Text(params, "requestId") } }, sessionId, {},
                TID_IO);
            return;
        }
        CefPostTask(TID_IO, CefCreateClosureTask([browser, params] {
            RequestInterceptor::OnRequestPaused(browser, params);
        }));
        return;
    }
    // The browser is looked up inside the task, not before it, so an event that arrives while its
    // session is still being claimed on the UI thread finds the browser once its turn comes.
    CefPostTask(TID_UI, CefCreateClosureTask([this, sessionId, method, params] {
        if (CefRefPtr<ChromiumBrowser> browser = BrowserBySession(sessionId))
            browser->OnEvent(method, params);
    }));
}

void ChromiumEngine::OnBrowserEvent(const std::string& method, const Json& params)
{
    if (method == "Target.attachedToTarget")
        OnAttached(params);
    else if (method == "Target.detachedFromTarget")
        OnDetached(JsonFields::Text(params, "sessionId"));
}

// Decides what a new target is: something other than a page, the target a browser is waiting for,
// a popup of a known browser, or a page whose createTarget reply has not been handled yet.
void ChromiumEngine::OnAttached(const Json& params)
{
    std::string sessionId = JsonFields::Text(params, "sessionId");
    const Json info = JsonFields::Object(params, "targetInfo");
    std::string targetId = JsonFields::Text(info, "targetId");
    std::string opener = JsonFields::Text(info, "openerId");
    bool waiting = JsonFields::Boolean(params, "waitingForDebugger");
    if (JsonFields::Text(info, "type") != "page") {
        // Nothing here drives targets such as workers, but they were paused on start like pages
        // and would hang if not let go.
        if (waiting)
            Send("Runtime.runIfWaitingForDebugger", Json::object(), sessionId, {}, TID_UI);
        return;
    }
    if (auto it = m_awaitingAttach.find(targetId); it != m_awaitingAttach.end()) {
        // Copies the pair, so both values survive the erase on the next line.
        auto [browser, url] = it->second;
        m_awaitingAttach.erase(it);
        Claim(browser, sessionId, targetId, url);
        return;
    }
    if (!opener.empty() && m_byTarget.count(opener)) {
        m_openers[opener].targets.push_back({ sessionId, targetId, std::chrono::steady_clock::now() });
        MatchPopups(opener);
        SchedulePopupCheck(opener);
        return;
    }
    if (waiting)
        m_unclaimed[targetId] = sessionId;
}

void ChromiumEngine::OnDetached(const std::string& sessionId)
{
    if (CefRefPtr<ChromiumBrowser> browser = BrowserBySession(sessionId))
        browser->FinishClose();
}

// Queues a decision for the coming popup target, then asks the client. Decisions and targets are
// paired purely by their order in the opener's queues, so the decision is queued here, before any
// handler can answer.
void ChromiumEngine::OnWindowOpen(CefRefPtr<ChromiumBrowser> opener, const Json& params)
{
    std::string url = JsonFields::Text(params, "url");
    std::string name = JsonFields::Text(params, "windowName");
    bool userGesture = JsonFields::Boolean(params, "userGesture");
    // The pop-up blocker: as in Chromium, only a user's action opens a
    // window, and without one nothing opens elsewhere either (the desktop's
    // browser included). Chromium makes no target for these.
    if (!userGesture)
        return;
    // Chromium lists the browser-window features a plain window.open or
    // target=_blank gets (menubar, toolbar, ...); sizes or "popup" make a popup.
    bool hasFeatures = false;
    bool hasBars = false;
    // Bars without a size mean a tab: "menubar, toolbar" gives WOD_NEW_FOREGROUND_TAB. Any size,
    // position or "popup" gives WOD_NEW_POPUP, even beside a toolbar, and so does a list with
    // neither toolbar nor menubar, an empty one included.
    for (const Json& feature : JsonFields::Array(params, "windowFeatures")) {
        std::string f = feature.is_string() ? feature.get<std::string>() : std::string();
        hasBars = hasBars || f == "toolbar" || f == "menubar";
        hasFeatures = hasFeatures || f == "popup" || f.rfind("width=", 0) == 0 || f.rfind("height=", 0) == 0
            || f.rfind("left=", 0) == 0 || f.rfind("top=", 0) == 0;
    }
    hasFeatures = hasFeatures || !hasBars;
    auto decision = std::make_shared<PopupDecision>();
    decision->asked = std::chrono::steady_clock::now();
    decision->client = opener->GetClient();
    m_openers[opener->TargetId()].decisions.push_back(decision);
    SchedulePopupCheck(opener->TargetId());

    cef_window_open_disposition_t disposition = hasFeatures ? WOD_NEW_POPUP : WOD_NEW_FOREGROUND_TAB;
    cef_window_open_disposition_t clicked;
    CefRefPtr<CefFrame> frame = opener->GetMainFrame();
    // A recent ctrl or middle click overrides what the features suggested. Only when it asks for a
    // background tab is OnOpenURLFromTab consulted, and if that returns true, OnBeforePopup is not
    // called.
    if (opener->RecentModifiedClick(clicked)) {
        disposition = clicked;
        CefRefPtr<CefClient> client = opener->GetClient();
        CefRefPtr<CefRequestHandler> requests = client ? client->GetRequestHandler() : nullptr;
        if (disposition == WOD_NEW_BACKGROUND_TAB && requests
            && requests->OnOpenURLFromTab(opener, frame, url, disposition, userGesture)) {
            decision->decided = true;
            MatchPopups(opener->TargetId());
            return;
        }
    }
    // Kept as an id because the opener may be gone when the answer returns; MatchPopups then finds
    // no entry and does nothing.
    std::string openerTarget = opener->TargetId();
    // OnBeforePopup is called on the IO thread, so a slow client does not block the UI thread. Its
    // results travel back in a second task, and the decision is written only on the UI thread,
    // which is why it has no lock.
    CefPostTask(TID_IO,
        CefCreateClosureTask(
            [this, opener, frame, url, name, disposition, userGesture, decision, openerTarget, hasFeatures] {
                CefRefPtr<CefClient> client = opener->GetClient();
                CefRefPtr<CefLifeSpanHandler> lifeSpan = client ? client->GetLifeSpanHandler() : nullptr;
                CefPopupFeatures features;
                CefWindowInfo windowInfo;
                windowInfo.SetAsPopup(0, CefString());
                windowInfo.width = 800;
                windowInfo.height = 600;
                // The popup keeps the opener's client unless OnBeforePopup puts another in its
                // place; without a life-span handler nothing refuses it.
                CefRefPtr<CefClient> popupClient = client;
                CefBrowserSettings settings;
                bool noJavascriptAccess = false;
                bool refused = lifeSpan
                    && lifeSpan->OnBeforePopup(opener, frame, url, name, disposition, userGesture, features,
                        windowInfo, popupClient, settings, &noJavascriptAccess);
                (void)hasFeatures;
                CefPostTask(TID_UI,
                    CefCreateClosureTask(
                        [this, decision, refused, windowInfo, popupClient, settings, openerTarget] {
                            decision->refused = refused;
                            decision->windowInfo = windowInfo;
                            decision->client = popupClient;
                            decision->settings = settings;
                            decision->decided = true;
                            MatchPopups(openerTarget);
                        }));
            }));
}

// Pairs the oldest target with the oldest decision. It runs when a target attaches, when a
// decision is made and from the delayed check, so whichever half comes last completes the pair.
void ChromiumEngine::MatchPopups(const std::string& openerTargetId)
{
    auto it = m_openers.find(openerTargetId);
    if (it == m_openers.end())
        return;
    Opener& opener = it->second;
    auto now = std::chrono::steady_clock::now();
    auto refuse = [this](const PopupTarget& target) {
        // Closing alone would leave the opener's window.open unanswered;
        // the paused popup must also be let go.
        Send("Target.closeTarget", { { "targetId", target.targetId } }, {}, {}, TID_UI);
        Send("Runtime.runIfWaitingForDebugger", Json::object(), target.sessionId, {}, TID_UI);
    };
    while (!opener.targets.empty()) {
        // An undecided head blocks the queue, because matching a later decision first would give
        // popups the wrong settings. A target attached at 0 ms and decided at 400 ms becomes a
        // browser; one still undecided at 1500 ms or later is refused.
        if (opener.decisions.empty() || !opener.decisions.front()->decided) {
            if (now - opener.targets.front().attached < std::chrono::milliseconds(kPopupWaitMs))
                break;
            refuse(opener.targets.front());
            opener.targets.pop_front();
            // The decision goes with its target so that the following pairs stay aligned. An
            // answer that arrives later still writes to it through its shared pointer, but no
            // queue holds it any more.
            if (!opener.decisions.empty())
                opener.decisions.pop_front();
            continue;
        }
        std::shared_ptr<PopupDecision> decision = opener.decisions.front();
        PopupTarget target = opener.targets.front();
        opener.decisions.pop_front();
        opener.targets.pop_front();
        if (decision->refused) {
            refuse(target);
            continue;
        }
        CefRefPtr<ChromiumBrowser> popup = new ChromiumBrowser(
            m_nextBrowserId.fetch_add(1), decision->client, decision->windowInfo, decision->settings, true);
        popup->CreateView();
        // No URL is passed: the page that opened the popup already gave it its address, unlike
        // targets made by StartTarget.
        Claim(popup, target.sessionId, target.targetId, std::string());
    }
    // Decisions for popups Chromium blocked (no user gesture) never meet a target.
    while (!opener.decisions.empty() && opener.decisions.front()->decided && opener.targets.empty()
        && now - opener.decisions.front()->asked > std::chrono::milliseconds(2 * kPopupWaitMs))
        opener.decisions.pop_front();
}

// The extra 100 ms puts the check past the limit: it runs at about 1600 ms, when a target that
// attached as it was scheduled is older than 1500 ms and can be refused. Without it, a popup
// nobody decides on would stay paused until some other event.
void ChromiumEngine::SchedulePopupCheck(const std::string& openerTargetId)
{
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([this, openerTargetId] { MatchPopups(openerTargetId); }),
        kPopupWaitMs + 100);
}
