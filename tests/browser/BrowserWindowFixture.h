// A browser window created the way the main client's create command makes
// it, in a parent window of the test, on the engine's own UI and IO threads
// but with fake engine browsers: the test plays the engine by calling the
// window's client handler on the UI thread, and reads the events the window
// sends from a recording channel endpoint.
#pragma once

#include "browser/MyWebBrowser.h"
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "commands/BrowserManager.h"
#include "commands/CommandSet.h"
#include "commands/MainClientEndpoint.h"
#include "tests/cefapp/EngineFakes.h"
#include "tests/commands/RecordingEndpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Reaches into a window the way only the tests need.
class CMyWebBrowserProbe {
public:
    static CefRefPtr<QCefViewBrowserHandler> Handler(CMyWebBrowser& browser) { return browser.m_Handler; }
    static bool IsDragging(CMyWebBrowser& browser) { return browser.m_bDragging != 0; }
    static bool IsClosing(CMyWebBrowser& browser) { return browser.IsClosing(); }
};

class BrowserWindowTest : public EngineThreadsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends one command record through the manager's dispatch.
    void Command(uint16_t code, uint32_t objId, const void* payload = nullptr, size_t size = 0);
    // Creates browser window objId in the parent, at width x height; the
    // drag window and band are those of the creation record.
    CMyWebBrowser* Create(uint32_t objId, int width, int height, HWND hDragWnd = 0, int32_t captionHeight = 0,
        const std::string& url = "http://first.test/");
    // A fake engine browser for a window: its window is a child of the
    // browser window with a first child of its own (hEngineWnd,
    // hEngineChild) and its main frame's URL is "http://page.test/".
    FakeBrowser MakeEngineBrowser(CMyWebBrowser& browser, int nId);
    // The engine browser arrives (the handler's OnAfterCreated).
    void Attach(CMyWebBrowser& browser, const FakeBrowser& fake);
    void LoadEnd(CMyWebBrowser& browser, const FakeBrowser& fake);
    // Waits until every engine task posted so far has run.
    static void FlushEngine();
    std::vector<SentEvent> EventsOf(uint16_t code);

    RecordingEndpoint endpoint;
    HWND hParent = 0;
    HWND hEngineWnd = 0;
    HWND hEngineChild = 0;
};
