// IPageScriptHost: what the page-script functions need from the browser
// window they run for. The window (CMyWebBrowser) implements it; the
// functions call it on the engine UI thread, from BrowHandler_ScriptCall.
#pragma once

#include "platform/window/WinTypes.h"

#include <cstdint>
#include <string>

class IPageScriptHost {
public:
    // Sends one event of this window to the main client; a record of size 0
    // (null) is an event without payload.
    virtual void SendPageEvent(uint16_t code, const void* record, int32_t size) = 0;
    // The main-client window the browser window was created in (0 before).
    virtual HWND GetHostParentWnd() = 0;
    // Runs a UTF-8 script in the page's main frame at once, loaded or not.
    virtual void CallPageScript(const std::string& script) = 0;

protected:
    virtual ~IPageScriptHost() = default;
};
