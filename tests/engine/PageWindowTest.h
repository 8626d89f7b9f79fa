// The fixture of the tests of what a person does in a browser window on the
// test X server: the engine with a recording client, the "main client's"
// window made by another connection, a loopback page server, and XTest
// keys and clicks. Pages report what they saw with QCefClient.invokeMethod.
#pragma once

#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"
#include "XKeyboard.h"

#include <string>
#include <utility>

class PageWindowTest : public RecordingEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        RecordingEngineTest::SetUp();
    }
    // A browser for `client` in the foreign window at rect, with the page
    // served at path; its window.
    CefWindowHandle Open(
        CefRefPtr<RecordingClient> owner, const std::string& path, const std::string& html, CefRect rect);
    void Run(const std::string& script)
    {
        client->Browser()->GetMainFrame()->ExecuteJavaScript(script, "", 1);
    }
    // Clicks `button` at x, y of window, `count` times in a row.
    void Click(CefWindowHandle window, int x, int y, unsigned button = 1, int count = 1);
    void MoveTo(CefWindowHandle window, int x, int y);
    // The two whole numbers a page reported as invokeMethod(name, x, y).
    std::pair<int, int> Reported(const std::string& name);

    ForeignWindow foreign;
    Display* const display = foreign.display;
    XKeyboard keys { display };
    LoopbackHttpServer server;
};
