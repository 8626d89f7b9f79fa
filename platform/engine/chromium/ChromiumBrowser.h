// One browser: a page target of the Chromium child, driven through its
// flattened DevTools session. It is both the CefBrowser and its
// CefBrowserHost. Session events arrive on the engine UI thread and become
// the client's life-span, load, display and process-message callbacks;
// requests of the page (Fetch) are decided on the engine IO thread by the
// RequestInterceptor.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/ChromiumFrame.h"
#include "platform/engine/chromium/devtools/FrameMailbox.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/page/DirectDocuments.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BrowserView;
class ClipboardBridge;
class ContextMenuWindow;
class PageDialogs;
class PageFileChooser;
class PagePopups;

class ChromiumBrowser : public CefBrowser, public CefBrowserHost {
public:
    ChromiumBrowser(int identifier, CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo,
        const CefBrowserSettings& settings, bool isPopup);
    ~ChromiumBrowser() override;

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    bool CanGoBack() override;
    void GoBack() override;
    bool CanGoForward() override;
    void GoForward() override;
    bool IsLoading() override;
    void Reload() override;
    void ReloadIgnoreCache() override;
    void StopLoad() override;
    int GetIdentifier() override { return m_identifier; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsPopup() override { return m_isPopup; }
    bool HasDocument() override;
    CefRefPtr<CefFrame> GetMainFrame() override;
    CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
    CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
    size_t GetFrameCount() override;
    void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
    bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    void CloseBrowser(bool force_close) override;
    void SetFocus(bool focus) override;
    CefWindowHandle GetWindowHandle() override;
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
        const CefBrowserSettings& settings, const CefPoint& inspect_element_at) override;
    void CloseDevTools() override;
    void WasResized() override;

    // Engine side (engine UI thread unless said otherwise).
    // Makes the browser's window as windowInfo says.
    void CreateView();
    // The target exists and its session is paused before its first load:
    // set it up, let it run, load initialUrl and report OnAfterCreated.
    void Attach(const std::string& sessionId, const std::string& targetId, const std::string& initialUrl);
    void OnEvent(const std::string& method, const Json& params);
    // Reader thread: a screencast frame of this browser's page, already
    // acknowledged; drawn on the UI thread unless a newer one comes first.
    void OnScreencastFrame(ScreencastFrame& frame);
    // The target is gone (closed or detached): OnBeforeClose and release.
    void FinishClose();
    // The engine's browser process died with the target: the session and
    // the frames go, commands wait for the next Attach, which shows the
    // page the browser showed last again (its last URL, or its direct text).
    void LoseTarget();
    const std::string& FirstUrl() const { return m_firstUrl; }
    const std::string& SessionId() const { return m_sessionId; }
    const std::string& TargetId() const { return m_targetId; }
    bool IsClosing() const { return m_closing; }
    // The default script context of every document and frame known now.
    std::vector<int> ScriptContexts() const;

    // Any thread.
    CefRefPtr<ChromiumFrame> FrameByDevToolsId(const std::string& devToolsId);
    CefRefPtr<ChromiumFrame> EnsureFrame(const std::string& devToolsId, const std::string& parentId);
    // Loads url (or, isString, html under url) into frame; null: the main frame.
    void Navigate(
        CefRefPtr<ChromiumFrame> frame, const std::string& url, const std::string& html, bool isString);
    void Evaluate(
        CefRefPtr<ChromiumFrame> frame, const std::string& code, const std::string& scriptUrl, int startLine);
    // Sends a command on this browser's session (queued until attached).
    void Command(const std::string& method, Json params, DevToolsClient::ReplyCallback callback = {},
        CefThreadId replyThread = TID_UI);
    // The text LoadString gave frame's navigation to url, while that
    // navigation waits for it (IO thread).
    bool DirectText(CefRefPtr<ChromiumFrame> frame, const std::string& url, std::string& html);
    // When the latest mouse press had ctrl or the middle button, and how
    // long ago; opens of new pages right after it are modified clicks.
    bool RecentModifiedClick(cef_window_open_disposition_t& disposition);
    void NoteMousePress(bool ctrl, bool shift, bool middle);
    // A right-click at x, y of the browser's window (engine UI thread).
    void ShowContextMenu(int x, int y);
    // The window's page set-up did not take; it is done again when the
    // next main-frame document commits (engine UI thread).
    void RestartViewAtNextCommit() { m_restartView = true; }
    PageDialogs& Dialogs() { return *m_dialogs; }
    PagePopups& Popups() { return *m_popups; }
    PageFileChooser& FileChooser() { return *m_fileChooser; }
    // The bridge between this page's clipboard and the desktop's (engine UI thread).
    ClipboardBridge& Clipboard() { return *m_clipboard; }

private:
    void Ready(const std::string& initialUrl);
    void OnFrameNavigated(const Json& frame);
    // Tells the request handler and refuses the request, whatever it says.
    void OnCertificateError(const Json& params);
    // A frame started or stopped loading; a stop ends the load of a
    // document that committed since.
    void OnLoadingState(const std::string& frameId, bool start);
    void OnPageCall(CefRefPtr<ChromiumFrame> frame, const std::string& payload);
    void ReportTitle(const std::string& title);
    void DeliverToPage(CefRefPtr<CefProcessMessage> message);
    void RefreshHistory();
    void DrawWaitingFrame();

    const int m_identifier;
    CefRefPtr<CefClient> m_client;
    CefWindowInfo m_windowInfo;
    CefBrowserSettings m_settings;
    const bool m_isPopup;
    std::unique_ptr<BrowserView> m_view;
    std::unique_ptr<ClipboardBridge> m_clipboard;
    std::unique_ptr<ContextMenuWindow> m_menu;
    std::unique_ptr<PageDialogs> m_dialogs;
    std::unique_ptr<PagePopups> m_popups;
    std::unique_ptr<PageFileChooser> m_fileChooser;
    std::atomic<CefWindowHandle> m_windowHandle { 0 };
    bool m_restartView = false;

    // UI thread only.
    std::string m_sessionId;
    std::string m_targetId;
    std::string m_firstUrl; // the URL the browser was created with
    uint64_t m_attachEpoch = 0; // counts lost targets; an older attach's replies are ignored
    bool m_created = false; // OnAfterCreated was reported
    bool m_ready = false;
    bool m_placeholderShown = false; // the first URL has not committed yet
    bool m_historyStarted = false;
    bool m_closing = false;
    bool m_closed = false;
    std::string m_title;
    std::map<int, std::string> m_contextFrames; // script context -> frame id
    std::set<std::string> m_committedLoads; // frames whose committed document is loading
    CefRefPtr<ChromiumBrowser> m_devTools;
    ScreencastFrame m_drawnFrame;
    FrameMailbox m_frameMailbox; // any thread

    DirectDocuments m_directDocuments; // locks itself
    std::mutex m_mutex; // guards what follows
    bool m_attached = false;
    bool m_finished = false; // closed for good: commands are dropped
    std::vector<std::function<void()>> m_beforeAttach;
    CefRefPtr<ChromiumFrame> m_mainFrame;
    std::map<std::string, CefRefPtr<ChromiumFrame>> m_frames;
    // What the main frame shows or is about to show, for a restart.
    std::string m_restoreUrl;
    std::string m_restoreHtml;
    bool m_restoreIsString = false;
    bool m_loading = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::chrono::steady_clock::time_point m_lastPress;
    cef_window_open_disposition_t m_lastPressDisposition = WOD_UNKNOWN;
    IMPLEMENT_REFCOUNTING(ChromiumBrowser);
};
