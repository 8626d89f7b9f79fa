// One embedded web page of the main client: a hidden child window of a
// main-client window that will host one engine browser. This is the window
// side the browser manager drives: it is created in the parent the create
// command names, reports its handle from WM_CREATE, keeps navigation, HTML
// and scripts pending until an engine browser exists, and takes part in the
// manager's message and caption-mouse distribution. The engine browser
// itself, its client handler and the page-load events are not here yet.
#pragma once

#include "commands/CommandSet.h"
#include "Common/WebBaseWnd.h"
#include "platform/window/WinApi.h"

#include "common/MyMutex.h"
#include <cstdint>
#include <string>
#include <vector>

// The caption-drag mouse hook of the process; null while none is installed.
extern HHOOK g_hMouseHook;

class CMyWebBrowser : public CBaseWnd {
public:
    CMyWebBrowser();
    ~CMyWebBrowser() override;

    void SetObjID(uint32_t id) { m_dwObjID = id; }
    uint32_t GetObjID() const { return m_dwObjID; }
    void SetCreateInfo(const commands::WebCreateInfo& info) { m_wcri = info; }

    // The operations the browser manager calls, on the main thread and under
    // its registry lock (OnCaptionMouse: on the engine UI thread). Virtual so
    // that the manager's dispatch can be checked against a recording window.
    virtual bool LoadUrl(const std::u16string& url);
    virtual bool SetHtml(const std::u16string& html);
    virtual void RunScript(const std::string& script);
    virtual void Navigate(uint32_t kind);
    virtual void SetLostFocus();
    virtual bool OnCaptionMouse(HWND hwnd, UINT msg, int x, int y);
    virtual bool PreTranslateMessage(const MSG& msg);
    virtual void PrepareDelete();

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnClose(bool bRemove) override;

private:
    bool CreateBrowser(HWND hParent, const commands::WireRect& rect);
    bool ExecuteScript(const std::string& script);
    bool IsClosing();
    void SetClosing(bool bClosing);

    HWND m_hParentWnd = 0;
    commands::WebCreateInfo m_wcri {};
    uint32_t m_dwObjID = 0;
    HWND m_BrowserHwnd = 0;
    int32_t m_bCompleted = 0;
    std::u16string m_strPendingUrl;
    std::u16string m_strPendingHtml;
    int32_t m_bPending = 0;
    uint32_t m_dwCreateTick = 0;
    uint8_t m_bDragging = 0;
    uint8_t m_bClosing = 0;
    POINT m_ptLast {};
    CMyMutex m_lock; // guards m_bClosing
    std::vector<std::string> m_PendingScripts;
};
