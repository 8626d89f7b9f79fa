// The client of a browser and the handler interfaces it hands out: context
// menu, display, drag, script dialogs, keyboard, life span, load and
// requests. Every operation has the engine's default behaviour as its body,
// so a client overrides only what it decides. The thread each callback runs
// on is given beside it.
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefBrowser.h"
#include "platform/engine/CefRequest.h"
#include "platform/engine/CefValues.h"

#include <cstdint>
#include <vector>

// How a page asked for a new page to open.
enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_SUPPRESS_OPEN = 1,
    WOD_CURRENT_TAB = 2,
    WOD_SINGLETON_TAB = 3,
    WOD_NEW_FOREGROUND_TAB = 4,
    WOD_NEW_BACKGROUND_TAB = 5,
    WOD_NEW_POPUP = 6,
    WOD_NEW_WINDOW = 7,
    WOD_SAVE_TO_DISK = 8,
    WOD_OFF_THE_RECORD = 9,
    WOD_IGNORE_ACTION = 10,
};

enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED = 1,
    TS_PROCESS_CRASHED = 2,
};

enum cef_urlrequest_status_t {
    UR_UNKNOWN = 0,
    UR_SUCCESS = 1,
    UR_IO_PENDING = 2,
    UR_CANCELED = 3,
    UR_FAILED = 4,
};

enum cef_jsdialog_type_t {
    JSDIALOGTYPE_ALERT = 0,
    JSDIALOGTYPE_CONFIRM = 1,
    JSDIALOGTYPE_PROMPT = 2,
};

enum cef_drag_operations_mask_t : uint32_t {
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_MOVE = 16,
    DRAG_OPERATION_EVERY = 0xffffffff,
};

enum cef_event_flags_t : uint32_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7, // Meta (the Super key)
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
    EVENTFLAG_IS_REPEAT = 1 << 13,
};

enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_INVALID = -207,
};

// The engine's first command id free for a client's own menu items.
constexpr int MENU_ID_USER_FIRST = 26500;

// The items of a context menu.
class CefMenuModel : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefMenuModel> Create();

    virtual bool Clear() = 0;
    virtual size_t GetCount() = 0;
    virtual bool AddSeparator() = 0;
    virtual bool AddItem(int command_id, const CefString& label) = 0;
    // -1 for a separator or an index past the end.
    virtual int GetCommandIdAt(size_t index) = 0;
    virtual CefString GetLabelAt(size_t index) = 0;
};

// Where and on what a context menu was asked for.
class CefContextMenuParams : public virtual CefBaseRefCounted {
public:
    // Position in the browser's window.
    virtual int GetXCoord() = 0;
    virtual int GetYCoord() = 0;
    virtual CefString GetLinkUrl() = 0;
    virtual CefString GetPageUrl() = 0;
    virtual CefString GetFrameUrl() = 0;
    virtual CefString GetSelectionText() = 0;
    virtual bool IsEditable() = 0;
};

// Lets a client that shows its own menu report the chosen command.
class CefRunContextMenuCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(int command_id, uint32_t event_flags) = 0;
    virtual void Cancel() = 0;
};

// What is being dragged into a page.
class CefDragData : public virtual CefBaseRefCounted {
public:
    virtual bool IsLink() = 0;
    virtual bool IsFile() = 0;
    virtual CefString GetLinkURL() = 0;
    virtual CefString GetFragmentText() = 0;
    virtual bool GetFileNames(std::vector<CefString>& names) = 0;
};

struct CefDraggableRegion {
    CefRect bounds;
    bool draggable = false;
};

// Ends a script dialog: success is OK/Yes, user_input the prompt's text.
class CefJSDialogCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(bool success, const CefString& user_input) = 0;
};

enum cef_key_event_type_t {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN = 1,
    KEYEVENT_KEYUP = 2,
    KEYEVENT_CHAR = 3,
};

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    char16_t character = 0;
    char16_t unmodified_character = 0;
    bool focus_on_editable_field = false;
};

// The X event a key event came from, or null.
using CefEventHandle = void*;

struct CefPopupFeatures {
    int x = 0;
    bool xSet = false;
    int y = 0;
    bool ySet = false;
    int width = 0;
    bool widthSet = false;
    int height = 0;
    bool heightSet = false;
};

class CefAuthCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(const CefString& username, const CefString& password) = 0;
    virtual void Cancel() = 0;
};

class CefSSLInfo : public virtual CefBaseRefCounted { };
class CefResponseFilter : public virtual CefBaseRefCounted { };

// Engine UI thread.
class CefContextMenuHandler : public virtual CefBaseRefCounted {
public:
    // The model starts with the engine's items; an empty model shows no menu.
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model)
    {
        (void)browser, (void)frame, (void)params, (void)model;
    }
    // True: the client shows the menu itself and continues the callback.
    virtual bool RunContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model,
        CefRefPtr<CefRunContextMenuCallback> callback)
    {
        (void)browser, (void)frame, (void)params, (void)model, (void)callback;
        return false;
    }
    // True when the client handled the command.
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefContextMenuParams> params, int command_id, uint32_t event_flags)
    {
        (void)browser, (void)frame, (void)params, (void)command_id, (void)event_flags;
        return false;
    }
    virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    {
        (void)browser, (void)frame;
    }
};

class CefDialogHandler : public virtual CefBaseRefCounted { };

// Engine UI thread.
class CefDisplayHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnAddressChange(
        CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url)
    {
        (void)browser, (void)frame, (void)url;
    }
    // Whenever the main document's title changes.
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title)
    {
        (void)browser, (void)title;
    }
    virtual void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls)
    {
        (void)browser, (void)icon_urls;
    }
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen)
    {
        (void)browser, (void)fullscreen;
    }
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text)
    {
        (void)browser, (void)text;
        return false;
    }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value)
    {
        (void)browser, (void)value;
    }
    virtual bool OnConsoleMessage(
        CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source, int line)
    {
        (void)browser, (void)message, (void)source, (void)line;
        return false;
    }
};

class CefDownloadHandler : public virtual CefBaseRefCounted { };

// Engine UI thread.
class CefDragHandler : public virtual CefBaseRefCounted {
public:
    // True refuses the drag.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData, uint32_t mask)
    {
        (void)browser, (void)dragData, (void)mask;
        return false;
    }
    virtual void OnDraggableRegionsChanged(
        CefRefPtr<CefBrowser> browser, const std::vector<CefDraggableRegion>& regions)
    {
        (void)browser, (void)regions;
    }
};

class CefFindHandler : public virtual CefBaseRefCounted { };
class CefFocusHandler : public virtual CefBaseRefCounted { };
class CefGeolocationHandler : public virtual CefBaseRefCounted { };

// Engine UI thread.
class CefJSDialogHandler : public virtual CefBaseRefCounted {
public:
    // True: the client runs the dialog and continues the callback. False
    // with suppress_message set: the dialog is answered "cancel" at once.
    // False otherwise: the engine shows its own dialog.
    virtual bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url,
        cef_jsdialog_type_t dialog_type, const CefString& message_text, const CefString& default_prompt_text,
        CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message)
    {
        (void)browser, (void)origin_url, (void)dialog_type, (void)message_text, (void)default_prompt_text,
            (void)callback, (void)suppress_message;
        return false;
    }
    virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& message_text,
        bool is_reload, CefRefPtr<CefJSDialogCallback> callback)
    {
        (void)browser, (void)message_text, (void)is_reload, (void)callback;
        return false;
    }
    virtual void OnResetDialogState(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual void OnDialogClosed(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

// Engine UI thread.
class CefKeyboardHandler : public virtual CefBaseRefCounted {
public:
    // True takes the key before the page sees it.
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
        CefEventHandle os_event, bool* is_keyboard_shortcut)
    {
        (void)browser, (void)event, (void)os_event, (void)is_keyboard_shortcut;
        return false;
    }
    // After the page; true when the client handled the key.
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event)
    {
        (void)browser, (void)event, (void)os_event;
        return false;
    }
};

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
public:
    // Engine IO thread. True refuses the popup (nothing loads in it); false
    // lets the engine open it as a popup browser of client (which the
    // operation may replace) with windowInfo and settings.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& target_url, const CefString& target_frame_name,
        cef_window_open_disposition_t target_disposition, bool user_gesture,
        const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
        CefBrowserSettings& settings, bool* no_javascript_access)
    {
        (void)browser, (void)frame, (void)target_url, (void)target_frame_name, (void)target_disposition,
            (void)user_gesture, (void)popupFeatures, (void)windowInfo, (void)client, (void)settings,
            (void)no_javascript_access;
        return false;
    }
    // Engine UI thread, once per browser, when it exists.
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    virtual bool RunModal(CefRefPtr<CefBrowser> browser)
    {
        (void)browser;
        return false;
    }
    // Engine UI thread. False lets the close go on.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser)
    {
        (void)browser;
        return false;
    }
    // Engine UI thread, last call for a browser.
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

// Engine UI thread.
class CefLoadHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnLoadingStateChange(
        CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack, bool canGoForward)
    {
        (void)browser, (void)isLoading, (void)canGoBack, (void)canGoForward;
    }
    // For every frame, sub-frames included.
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    {
        (void)browser, (void)frame;
    }
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode)
    {
        (void)browser, (void)frame, (void)httpStatusCode;
    }
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        cef_errorcode_t errorCode, const CefString& errorText, const CefString& failedUrl)
    {
        (void)browser, (void)frame, (void)errorCode, (void)errorText, (void)failedUrl;
    }
};

class CefRenderHandler : public virtual CefBaseRefCounted { };

class CefRequestHandler : public virtual CefBaseRefCounted {
public:
    // Engine UI thread, for every navigation of every frame (custom-scheme
    // URLs included). True cancels it: the page stays.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, bool is_redirect)
    {
        (void)browser, (void)frame, (void)request, (void)is_redirect;
        return false;
    }
    // Engine UI thread, for a link opened with a modifier (middle or ctrl
    // click). True cancels it.
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& target_url, cef_window_open_disposition_t target_disposition, bool user_gesture)
    {
        (void)browser, (void)frame, (void)target_url, (void)target_disposition, (void)user_gesture;
        return false;
    }
    // Engine IO thread, before every request.
    virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback)
    {
        (void)browser, (void)frame, (void)request, (void)callback;
        return RV_CONTINUE;
    }
    // Engine IO thread: a handler that answers the request, or null for the
    // scheme's handler or the network.
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(
        CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request)
    {
        (void)browser, (void)frame, (void)request;
        return nullptr;
    }
    virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefString& new_url)
    {
        (void)browser, (void)frame, (void)request, (void)new_url;
    }
    virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response)
    {
        (void)browser, (void)frame, (void)request, (void)response;
        return false;
    }
    virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
        CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response)
    {
        (void)browser, (void)frame, (void)request, (void)response;
        return nullptr;
    }
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response, cef_urlrequest_status_t status,
        int64_t received_content_length)
    {
        (void)browser, (void)frame, (void)request, (void)response, (void)status,
            (void)received_content_length;
    }
    // Not asked by this engine layer: every authentication request is
    // refused, so a page gets the server's answer to an unauthenticated request.
    virtual bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool isProxy,
        const CefString& host, int port, const CefString& realm, const CefString& scheme,
        CefRefPtr<CefAuthCallback> callback)
    {
        (void)browser, (void)frame, (void)isProxy, (void)host, (void)port, (void)realm, (void)scheme,
            (void)callback;
        return false;
    }
    // Engine IO thread.
    virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64_t new_size,
        CefRefPtr<CefRequestCallback> callback)
    {
        (void)browser, (void)origin_url, (void)new_size, (void)callback;
        return false;
    }
    // Engine UI thread.
    virtual void OnProtocolExecution(
        CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution)
    {
        (void)browser, (void)url, (void)allow_os_execution;
    }
    // Engine UI thread, for a request behind a certificate Chromium does not
    // trust. The request is refused whatever the answer (callback is null):
    // nothing lets such a page load, and no error page offers to go on.
    virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
        const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback)
    {
        (void)browser, (void)cert_error, (void)request_url, (void)ssl_info, (void)callback;
        return false;
    }
    virtual void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path)
    {
        (void)browser, (void)plugin_path;
    }
    virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // Engine UI thread, when the page's renderer died.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status)
    {
        (void)browser, (void)status;
    }
};

// The client of a browser: hands out its handlers (null: engine default)
// and receives the page's process messages (engine UI thread; true when
// handled).
class CefClient : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(
        CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
    {
        (void)browser, (void)source_process, (void)message;
        return false;
    }
};
