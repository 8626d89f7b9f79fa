// QCefViewBrowserHandler: the engine client of one browser window. The window
// creates it with itself as the CCefWindow to notify and hands it to the
// engine as the client of the browser it creates. The handler then serves
// that main browser and the popups the engine opens for it (developer tools):
// it relays life-span and load events to the window, decides popups (the
// desktop browser for web addresses, at most a few a second, the main
// client for custom-scheme URLs), cancels custom-scheme navigations in favour of the main client,
// serves pages given as HTML text from memory, reloads a page whose renderer
// died, offers the developer tools to internal staff, carries page calls
// from the renderer to the window, and closes its browsers on request.
//
// Threads: the engine callbacks run on the engine UI thread, except
// OnBeforePopup, OnBeforeResourceLoad, GetResourceHandler and OnQuotaRequest
// (engine IO thread). The window calls the constructor, GetMainBrowser,
// GetPageTitle, SetHtml and CloseAllBrowsers from the process main thread.
// m_lock guards the window pointer and the main browser and is held during
// every CCefWindow call, so no call reaches the window once SetCefWindow(null)
// (CloseAllBrowsers) returned. The lock is re-entrant: the window may call
// back into the handler from a notification. The browser count, the popups,
// the router and the query handler are touched on the engine UI thread only.
#pragma once

#include "CefViewBrowserApp/CefWindow.h"
#include "CefViewBrowserApp/OpeningRateLimit.h"
#include "CefViewBrowserApp/QCefQueryHandler.h"
#include "common/MyMutex.h"
#include "platform/engine/CefClient.h"
#include "platform/engine/CefMessageRouter.h"
#include "platform/engine/CefResourceManager.h"

#include <list>
#include <string>

class RequestDumpResourceProvider;

class QCefViewBrowserHandler : public CefClient,
                               public CefContextMenuHandler,
                               public CefDisplayHandler,
                               public CefDragHandler,
                               public CefJSDialogHandler,
                               public CefKeyboardHandler,
                               public CefLifeSpanHandler,
                               public CefLoadHandler,
                               public CefRequestHandler {
public:
    // The only context-menu item, shown to internal staff.
    static constexpr int DEVTOOLS_COMMAND_ID = MENU_ID_USER_FIRST;
    static constexpr char DEVTOOLS_MENU_LABEL[] = "&Debug";
    static constexpr char DEVTOOLS_WINDOW_TITLE[] = "DevTools";

    explicit QCefViewBrowserHandler(CCefWindow* pWindow);
    ~QCefViewBrowserHandler() override;
    QCefViewBrowserHandler(const QCefViewBrowserHandler&) = delete;
    QCefViewBrowserHandler& operator=(const QCefViewBrowserHandler&) = delete;

    // The main browser (empty before OnAfterCreated and after it closed).
    CefRefPtr<CefBrowser> GetMainBrowser();
    int GetMainBrowserId();
    // Last title of the main browser, UTF-8.
    std::string GetPageTitle();
    void SetCefWindow(CCefWindow* pWindow);

    // Any thread. Detaches the window at once (it receives no further call),
    // then closes the popups and the main browser on the engine UI thread.
    void CloseAllBrowsers(bool force_close);
    // Any thread; the popups close on the engine UI thread.
    void CloseAllPopupBrowsers(bool force_close);

    // Process main thread. Shows UTF-8 HTML text under LocalPageOrigin: with
    // bCompleted (the window's first page finished loading) the page is
    // loaded into the main frame directly, otherwise it is given to the
    // in-memory provider and LocalPageOrigin is navigated to.
    void SetHtml(const std::string& html, bool bCompleted);

    // Decodes the program's own renderer messages ("QCefClient#InvokeMethodNotify",
    // "javascript_callfunc") into BrowHandler_ScriptCall. True only when an
    // invokeMethod message was dispatched.
    bool DispatchRendererMessage(
        CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message);

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
        CefRefPtr<CefProcessMessage> message) override;

    // CefContextMenuHandler (the engine shows the model it gets back)
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, int command_id, uint32_t event_flags) override;

    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

    // CefDragHandler: every drag into the page is refused.
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, uint32_t mask) override;

    // CefJSDialogHandler and CefKeyboardHandler keep the engine's defaults:
    // the engine's own dialogs, no key taken.

    // CefLifeSpanHandler (DoClose and RunModal keep the defaults)
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
        const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
        bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
        CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool* no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler (OnLoadError keeps the default: no error page of our own)
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;

    // CefRequestHandler (credentials, certificate errors and protocol
    // execution keep the engine's refusing defaults)
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, bool is_redirect) override;
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& target_url, cef_window_open_disposition_t target_disposition,
        bool user_gesture) override;
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(
        CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) override;
    bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64_t new_size,
        CefRefPtr<CefRequestCallback> callback) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

private:
    // Runs notify(window) under m_lock when a window is attached.
    template<class Notify> void NotifyWindow(Notify notify);
    void HandOverSchemeUrl(const std::string& strUrl);
    bool DispatchInvokeMethod(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args);
    void DispatchCallFunc(CefRefPtr<CefListValue> args);

    CCefWindow* m_pCefWindow;
    int m_nBrowserCount = 0;
    int m_nBrowserId = 0;
    std::string m_strTitle;
    CMyMutex m_lock;
    CefRefPtr<CefBrowser> m_MainBrowser;
    CefRefPtr<CefMessageRouterBrowserSide> m_MessageRouter;
    CefRefPtr<QCefQueryHandler> m_pQueryHandler;
    std::list<CefRefPtr<CefBrowser>> m_PopupBrowsers;
    CefRefPtr<CefResourceManager> m_ResourceManager;
    RequestDumpResourceProvider* m_pDumpProvider; // owned by m_ResourceManager
    COpeningRateLimit m_desktopOpenings;
    IMPLEMENT_REFCOUNTING(QCefViewBrowserHandler);
};
