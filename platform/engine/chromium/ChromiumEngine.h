// The running engine: the Chromium child and its DevTools client, the
// engine threads, the browsers by session and target, popup decisions and
// the registered scheme handler factories. One per process, between
// CefInitialize and CefShutdown. A Chromium child that dies is reaped, its
// folder removed, and a new one started in which every browser gets a new
// target and shows its page again, as often as the settings' restart rule
// allows; after that the engine is lost and the lost handler is told.
#pragma once

#include "platform/engine/CefApp.h"
#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/DevToolsClient.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChromiumEngine {
public:
    static ChromiumEngine& Instance();

    bool Initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
    void Shutdown();
    void SetLostHandler(std::function<void(const std::string& reason)> handler);

    // Any thread. False when the engine is not running.
    bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const std::string& url,
        const CefBrowserSettings& settings);
    int Send(const std::string& method, Json params, const std::string& sessionId,
        DevToolsClient::ReplyCallback callback, CefThreadId replyThread, int timeoutMs = 10000);
    int64_t NextFrameIdentifier() { return m_nextFrameId.fetch_add(1); }
    void RegisterSchemeHandlerFactory(
        const std::string& scheme, const std::string& domain, CefRefPtr<CefSchemeHandlerFactory> factory);
    CefRefPtr<CefSchemeHandlerFactory> SchemeHandlerFactoryFor(const std::string& url);
    CefRefPtr<ChromiumBrowser> BrowserBySession(const std::string& sessionId);
    // The remote-debugging port when it is open, else 0.
    int DevToolsPort() const { return m_devToolsPort; }
    // The Intl locale of every page: the desktop's first language, empty
    // for Chromium's own.
    std::string PageLocale() const { return m_languages.empty() ? std::string() : m_languages.front(); }

    // Engine UI thread.
    void Forget(CefRefPtr<ChromiumBrowser> browser);
    // Creates a popup browser (developer tools) for a new target of url.
    void CreatePopupBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
        const CefBrowserSettings& settings, const std::string& url, CefRefPtr<ChromiumBrowser>* created);
    // A page asked for a new window (Page.windowOpen).
    void OnWindowOpen(CefRefPtr<ChromiumBrowser> opener, const Json& params);

private:
    struct PopupDecision {
        bool decided = false;
        bool refused = true;
        CefWindowInfo windowInfo;
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
        std::chrono::steady_clock::time_point asked;
    };
    struct PopupTarget {
        std::string sessionId;
        std::string targetId;
        std::chrono::steady_clock::time_point attached;
    };
    struct Opener {
        std::deque<std::shared_ptr<PopupDecision>> decisions;
        std::deque<PopupTarget> targets;
    };

    // Starts a Chromium child with a folder of its own (profile and
    // temporary files); false with the reason in error.
    bool StartBrowserProcess(std::string& error);
    // UI thread: the pipe of the child of that generation closed.
    void OnBrowserProcessGone(uint64_t generation);
    // Whether the restart rule allows one more restart now; counts it if so.
    bool MayRestart();
    void GiveUp(const std::string& reason);
    std::shared_ptr<DevToolsClient> Client();
    void OnEvent(const std::string& sessionId, const std::string& method, Json params);
    void OnBrowserEvent(const std::string& method, const Json& params);
    void OnAttached(const Json& params);
    void OnDetached(const std::string& sessionId);
    void StartTarget(CefRefPtr<ChromiumBrowser> browser, const std::string& url);
    void Claim(CefRefPtr<ChromiumBrowser> browser, const std::string& sessionId, const std::string& targetId,
        const std::string& initialUrl);
    void MatchPopups(const std::string& openerTargetId);
    void SchedulePopupCheck(const std::string& openerTargetId);
    std::vector<std::string> BuildArguments();

    std::mutex m_clientMutex; // guards m_client, which a restart replaces
    std::shared_ptr<DevToolsClient> m_client;
    // Counts the children started; the events and the end of an older one are ignored.
    std::atomic<uint64_t> m_generation { 0 };
    std::atomic<bool> m_available { false }; // browsers can be created
    CefRefPtr<CefApp> m_app;
    CefSettings m_settings;
    std::vector<std::string> m_extraSwitches; // from the application
    // The desktop's languages, most wanted first (set before the engine threads start).
    std::vector<std::string> m_languages;
    std::string m_engineDir; // the child's folder: profile/ and tmp/
    std::string m_userDataDir;
    std::deque<std::chrono::steady_clock::time_point> m_restarts; // UI thread
    std::mutex m_lostMutex;
    std::function<void(const std::string&)> m_lostHandler;
    int m_devToolsPort = 0;
    std::atomic<int> m_nextBrowserId { 1 };
    std::atomic<int64_t> m_nextFrameId { 1 };

    std::mutex m_mutex; // guards the maps below
    std::map<std::string, CefRefPtr<ChromiumBrowser>> m_bySession;
    std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>> m_schemeFactories;

    // Engine UI thread only.
    std::map<std::string, CefRefPtr<ChromiumBrowser>> m_byTarget;
    std::map<std::string, std::pair<CefRefPtr<ChromiumBrowser>, std::string>>
        m_awaitingAttach; // target -> browser, url
    std::map<std::string, std::string> m_unclaimed; // target -> paused session
    std::map<std::string, Opener> m_openers; // opener target -> popups
};
