// Browsers and what a browser is made of: its host (window, focus, closing,
// developer tools), its frames, and the window information and settings a
// browser is created with.
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefValues.h"

#include <cstdint>
#include <vector>

class CefBrowser;
class CefBrowserHost;
class CefClient;

// Where and how a browser's window is made.
struct CefWindowInfo {
    // A child window of parent at rect (in parent coordinates).
    void SetAsChild(CefWindowHandle parent, CefRect rect)
    {
        parent_window = parent;
        x = rect.x;
        y = rect.y;
        width = rect.width;
        height = rect.height;
        style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    }
    // A top-level window of its own with a title (parent may be 0).
    void SetAsPopup(CefWindowHandle parent, const CefString& title)
    {
        parent_window = parent;
        window_name = title;
        style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    }

    static constexpr uint32_t WS_CHILD = 0x40000000;
    static constexpr uint32_t WS_VISIBLE = 0x10000000;
    static constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
    static constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
    static constexpr uint32_t WS_TABSTOP = 0x00010000;
    static constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

    uint32_t ex_style = 0;
    CefString window_name;
    uint32_t style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CefWindowHandle parent_window = 0;
    // Filled by the engine: the browser's own window.
    CefWindowHandle window = 0;
};

// Per-browser settings; the defaults are the engine's.
struct CefBrowserSettings {
    int javascript_disabled = 0;
    int background_color = 0;
};

class CefRequestContext : public virtual CefBaseRefCounted { };

// One frame of a page (the main frame or a sub-frame). Operations on a
// frame whose browser closed do nothing.
class CefFrame : public virtual CefBaseRefCounted {
public:
    virtual bool IsValid() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    // Shows string_val as an HTML document whose URL (and origin) is url.
    virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
    // Runs code in the frame's current document; script_url names the script
    // in stack traces and start_line is its first line number.
    virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
    virtual bool IsMain() = 0;
    virtual bool IsFocused() = 0;
    virtual CefString GetName() = 0;
    // Unique per frame within the run.
    virtual int64_t GetIdentifier() = 0;
    virtual CefRefPtr<CefFrame> GetParent() = 0;
    // The URL of the frame's current document.
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

// One browser: a page with its history and frames.
class CefBrowser : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    // Unique per browser within the run, from 1.
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool HasDocument() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
    virtual size_t GetFrameCount() = 0;
    virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers) = 0;
    // To PID_RENDERER: delivers the message to the page's renderer side.
    virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};

// The browser's host side: its window, focus, closing and developer tools.
class CefBrowserHost : public virtual CefBaseRefCounted {
public:
    // Asks for a browser; returns at once. The browser is created on the
    // engine UI thread, which then calls the client's OnAfterCreated. False
    // when the engine is not running.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
        const CefString& url, const CefBrowserSettings& settings,
        CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // Closes the browser; OnBeforeClose follows on the engine UI thread.
    // Without force the page's unload handlers run first.
    virtual void CloseBrowser(bool force_close) = 0;
    virtual void SetFocus(bool focus) = 0;
    // The browser's own window (0 before it exists).
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    // Opens (or brings up) a popup browser showing the developer tools of
    // this page.
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
        const CefBrowserSettings& settings, const CefPoint& inspect_element_at)
        = 0;
    virtual void CloseDevTools() = 0;
    // Tells the engine the window's size changed.
    virtual void WasResized() = 0;
};
