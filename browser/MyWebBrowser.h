// CMyWebBrowser: one embedded web page of the main client. The browser
// manager creates it as a hidden child of a main-client window; on WM_CREATE
// it asks the engine for one browser, which it hosts for its whole life. It
// is where three parties meet: the manager forwards the main client's
// commands to it on the main thread, the client handler reports the engine
// browser's life and page events to it (CCefWindow) on the engine threads,
// and it reports back to the main client as events through the manager. It
// shows nothing until the first page has loaded; navigation, HTML and
// scripts that come before the browser or the page is ready wait here.
//
// Threads: the fields the main thread and the engine UI thread share (the
// browser, its window, the loaded flag, pending texts and scripts, the
// window handle as the engine side sees it) are guarded by m_stateLock, a
// leaf lock: nothing is called while it is held. Engine calls that main-
// thread operations cause are posted to the engine UI thread, so they keep
// their order with the engine's own callbacks and the main thread never
// waits for the engine. The engine window is hidden and parked on the main
// thread itself, before the browser window can go.
#pragma once

#include "browser/CaptionDrag.h"
#include "browser/PageScriptHost.h"
#include "CefViewBrowserApp/CefWindow.h"
#include "commands/CommandSet.h"
#include "common/MyMutex.h"
#include "Common/WebBaseWnd.h"
#include "platform/window/WinApi.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

class QCefViewBrowserHandler;

class CMyWebBrowser : public CBaseWnd, public CCefWindow, private IPageScriptHost {
public:
    CMyWebBrowser();
    ~CMyWebBrowser() override;

    void SetObjID(uint32_t id) { m_dwObjID = id; }
    uint32_t GetObjID() const { return m_dwObjID; }
    void SetCreateInfo(const commands::WebCreateInfo& info) { m_wcri = info; }

    // The operations the browser manager calls, on the main thread under its
    // registry lock (OnCaptionMouse: on the engine UI thread, from the mouse
    // hook). Virtual so the manager's dispatch can be checked against a
    // recording window.
    virtual bool LoadUrl(const std::u16string& url);
    virtual bool SetHtml(const std::u16string& html);
    virtual void RunScript(const std::string& script);
    // 0 back, 1 forward, 2 and 4 reload, 5 stop; others nothing.
    virtual void Navigate(uint32_t kind);
    virtual void SetLostFocus();
    virtual bool OnCaptionMouse(HWND hwnd, UINT msg, int x, int y);
    virtual bool PreTranslateMessage(const MSG& msg);
    // Before the manager deletes the window itself: the system window stays,
    // unlinked, and the engine browser is closed.
    virtual void PrepareDelete();

    // CCefWindow (engine threads, with the handler's lock held).
    int BrowHandler_AfterCreate() override;
    int BrowHandler_LoadStart() override;
    int BrowHandler_LoadEnd(CefRefPtr<CefFrame> frame) override;
    int BrowHandler_ScriptCall(int nBrowserId, int nFrameId, const std::u16string& strName,
        const std::vector<std::u16string>& args) override;
    int BrowHandler_SchemeUrl(std::string strUrl) override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnClose(bool bRemove) override;

private:
    friend class CMyWebBrowserProbe; // tests

    bool CreateBrowser(HWND hParent, const commands::WireRect& rect);
    bool ExecuteScript(const std::string& script);
    void CallPageScript(const std::string& script) override;
    int ResizeBrowser(const RECT& rect);
    static void ResizeWindowChain(HWND hwnd, const RECT& rect);
    // Fits the engine window into the browser window (both as the engine
    // side knows them).
    void FitBrowserWindow(HWND hBrowserWnd, HWND hSelf);
    bool IsClosing();
    void SetClosing(bool bClosing);

    // IPageScriptHost
    void SendPageEvent(uint16_t code, const void* record, int32_t size) override;
    HWND GetHostParentWnd() override { return m_hParentWnd; }

    HWND m_hParentWnd = 0;
    commands::WebCreateInfo m_wcri {};
    CefRefPtr<QCefViewBrowserHandler> m_Handler;
    CefRefPtr<CefBrowser> m_Browser; // m_stateLock
    uint32_t m_dwObjID = 0;
    HWND m_BrowserHwnd = 0; // m_stateLock
    int32_t m_bCompleted = 0; // m_stateLock
    std::u16string m_strPendingUrl; // m_stateLock
    std::u16string m_strPendingHtml; // m_stateLock
    int32_t m_bPending = 0; // m_stateLock
    uint32_t m_dwCreateTick = 0;
    uint8_t m_bDragging = 0; // under the manager's registry lock
    uint8_t m_bClosing = 0; // m_lock
    POINT m_ptLast {}; // under the manager's registry lock
    CMyMutex m_lock;
    std::list<std::string> m_PendingScripts; // m_stateLock
    // m_hWnd as the engine side uses it: set at WM_CREATE, before the engine
    // is asked for the browser, cleared when the window is unlinked.
    HWND m_hEngineSideWnd = 0; // m_stateLock
    std::mutex m_stateLock;
};
