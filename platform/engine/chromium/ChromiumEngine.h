// The running engine: the Chromium child and its DevTools client, the
// engine threads, the browsers by session and target, popup decisions and
// the registered scheme handler factories. One per process, between
// CefInitialize and CefShutdown.
#pragma once

#include "platform/engine/CefApp.h"
#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/DevToolsClient.h"

#include <atomic>
#include <deque>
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

    void OnEvent(const std::string& sessionId, const std::string& method, Json params);
    void OnBrowserEvent(const std::string& method, const Json& params);
    void OnAttached(const Json& params);
    void OnDetached(const std::string& sessionId);
    void StartTarget(CefRefPtr<ChromiumBrowser> browser, const std::string& url);
    void Claim(CefRefPtr<ChromiumBrowser> browser, const std::string& sessionId, const std::string& targetId,
        const std::string& initialUrl);
    void MatchPopups(const std::string& openerTargetId);
    void SchedulePopupCheck(const std::string& openerTargetId);
    std::vector<std::string> BuildArguments(const CefSettings& settings, CefRefPtr<CefCommandLine> extra);

    std::unique_ptr<DevToolsClient> m_client;
    CefRefPtr<CefApp> m_app;
    std::string m_userDataDir;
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
