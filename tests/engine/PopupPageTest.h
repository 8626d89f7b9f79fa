// The fixture of the tests of the layer's pop-ups for a page's elements
// (select lists, suggestions, pickers): the engine with a recording client,
// a 400x300 browser in the "main client's" window showing one served page
// whose scripts report what they saw with QCefClient.invokeMethod, XTest
// clicks on the page, and the layer's windows found by their names.
#pragma once

#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class PopupPageTest : public RecordingEngineTest {
protected:
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Call from SetUp.
    void ShowPage(const char* html)
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        RecordingEngineTest::SetUp();
        server.Serve("/page", html);
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(foreign.parent), CefRect { 0, 0, 400, 300 });
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, client, server.Url("/page"), CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForLine("load-end main " + server.Url("/page")));
        view = client->Browser()->GetHost()->GetWindowHandle();
        Sleep(200);
    }
    void TearDown() override
    {
        foreign.Keys({ XK_Escape });
        RecordingEngineTest::TearDown();
    }
    void ClickPage(int x, int y) { foreign.Click(foreign.OnScreen(view, x, y), 1); }
    void Run(const std::string& script) { client->Browser()->GetMainFrame()->ExecuteJavaScript(script, "", 1); }
    // The layer's window of that name once it shows, or 0.
    Window Named(const std::string& name, int timeoutMs = 5000) { return foreign.TopLevelNamed(name, timeoutMs); }
    bool Gone(const std::string& name)
    {
        for (int waited = 0; waited < 3000; waited += 20, Sleep(20))
            if (!Named(name, 0))
                return true;
        return false;
    }
    // The reported lines that hold text.
    int Count(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : client->Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }
    struct KeyCase {
        const char* what;
        std::vector<KeySym> keys;
        const char* value; // null: no change
    };
    // For each case: reset, open the pop-up named window, press the keys;
    // the pop-up goes and the change event of the element with that id
    // brings the value (or none comes).
    void PickWithKeys(const std::vector<KeyCase>& cases, const std::string& reset,
        const std::function<void()>& open, const std::string& window, const std::string& id)
    {
        const std::string change = "s:change,s:" + id;
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.what);
            Run(reset);
            Sleep(100);
            int changes = Count(change);
            open();
            ASSERT_NE(Named(window), 0u);
            Sleep(100);
            foreign.Keys(c.keys);
            EXPECT_TRUE(Gone(window));
            if (c.value) {
                EXPECT_TRUE(client->WaitForText(change + ",s:" + c.value)) << Dump();
            } else {
                Sleep(300);
                EXPECT_EQ(Count(change), changes);
            }
        }
    }
    std::string Dump()
    {
        std::string out;
        for (const std::string& line : client->Lines())
            out += line + "\n";
        return out;
    }

    ForeignWindow foreign;
    Display* const display = foreign.display;
    LoopbackHttpServer server;
    CefWindowHandle view = 0;
};
