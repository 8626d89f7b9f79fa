// An engine client for tests: records every callback it gets as a line of
// text and lets the test wait for lines to appear. Its decisions (cancel
// custom-scheme navigations, refuse popups, reload after a crash, hand
// queries to a router, serve from a resource manager) are switches.
#pragma once

#include "platform/engine/Cef.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefRequestHandler,
                        public CefContextMenuHandler,
                        public CefKeyboardHandler,
                        public CefJSDialogHandler {
public:
    RecordingClient();
    ~RecordingClient() override;

    // Decisions.
    // Navigations to URLs with these prefixes are cancelled.
    const std::vector<std::string> cancelPrefixes { "zumbrane://", "http://zumbrane//" };
    bool refusePopups = true;
    bool reloadAfterCrash = true;
    CefRefPtr<CefResourceManager> resources;
    CefRefPtr<CefMessageRouterBrowserSide> router;

    // Waits until some recorded line satisfies match; false on time-out.
    bool WaitFor(const std::function<bool(const std::string&)>& match, int timeoutMs = 10000);
    bool WaitForLine(const std::string& line, int timeoutMs = 10000);
    bool WaitForPrefix(const std::string& prefix, int timeoutMs = 10000);
    // Waits for a line that contains text.
    bool WaitForText(const std::string& text, int timeoutMs = 10000);
    bool WaitForCount(const std::string& line, int count, int timeoutMs = 10000);
    int Count(const std::string& line);
    std::vector<std::string> Lines();
    CefRefPtr<CefBrowser> Browser();

    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
        CefRefPtr<CefProcessMessage> message) override;

    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
        const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
        bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
        CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool* no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, bool is_redirect) override;
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& target_url, cef_window_open_disposition_t target_disposition,
        bool user_gesture) override;
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(
        CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
    bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
        const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
        CefRefPtr<CefRequestCallback> callback) override;
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, int command_id, uint32_t event_flags) override;
    bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
        bool* is_keyboard_shortcut) override;
    bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
        cef_jsdialog_type_t dialog_type, const CefString& message_text, const CefString& default_prompt_text,
        CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;

    // OnAfterCreated of the main browser loads this URL at once, as a
    // window does with a page it was given before its browser existed.
    std::string loadWhenCreated;
    // OnBeforeContextMenu adds the "&Debug" item.
    bool menuItems = false;
    // OnJSDialog suppresses the dialog (answered "cancel") instead of
    // leaving it to the engine's own dialog window.
    bool suppressDialogs = false;

private:
    void Record(const std::string& line);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    CefRefPtr<CefBrowser> m_browser;
    IMPLEMENT_REFCOUNTING(RecordingClient);
};
