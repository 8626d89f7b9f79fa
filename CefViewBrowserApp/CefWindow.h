// CCefWindow: what a client handler tells the browser window that owns it.
// The browser window (CMyWebBrowser) implements it; the handler calls it on
// engine threads, always while holding its own lock and only while the
// window is attached, so no call reaches a window after it detached. An
// implementation therefore must not wait for the process main thread.
// Every operation returns a status the handler ignores.
#pragma once

#include "platform/engine/CefBrowser.h"

#include <string>
#include <vector>

class CCefWindow {
public:
    // Engine UI thread: the main browser exists (GetMainBrowser gives it).
    virtual int BrowHandler_AfterCreate() = 0;
    // Engine UI thread: a frame of one of the handler's browsers starts loading.
    virtual int BrowHandler_LoadStart() = 0;
    // Engine UI thread: a frame finished loading (sub-frames included).
    virtual int BrowHandler_LoadEnd(CefRefPtr<CefFrame> frame) = 0;
    // Engine UI thread: a page called the host (nBrowserId and nFrameId are
    // 0 for "javascript_callfunc").
    virtual int BrowHandler_ScriptCall(
        int nBrowserId, int nFrameId, const std::u16string& strName, const std::vector<std::u16string>& args)
        = 0;
    // A custom-scheme URL (UTF-8) meant for the main client: engine UI thread
    // for navigations, engine IO thread for popup requests.
    virtual int BrowHandler_SchemeUrl(std::string strUrl) = 0;

protected:
    virtual ~CCefWindow() = default;
};
