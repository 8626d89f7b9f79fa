/*
 * Opens served pages as child windows of a foreign X window, points and clicks in them, and reads
 * back numbers the pages report. Input goes through XTest, which takes root coordinates, so a
 * place in a window is first translated with OnScreen. The answers arrive as lines of the
 * recording client.
 */
#include "PageWindowTest.h"

#include <X11/extensions/XTest.h>

#include <cstdio>

CefWindowHandle PageWindowTest::Open(
    CefRefPtr<RecordingClient> owner, const std::string& path, const std::string& html, CefRect rect)
{
    server.Serve(path, html);
    CefWindowInfo info;
    info.SetAsChild(static_cast<CefWindowHandle>(foreign.parent), rect);
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, owner, server.Url(path), CefBrowserSettings(), nullptr));
    EXPECT_TRUE(owner->WaitForPrefix("load-end main " + server.Url(path)));
    CefRefPtr<CefBrowser> browser = owner->Browser();
    return browser ? browser->GetHost()->GetWindowHandle() : 0;
}

void PageWindowTest::Click(CefWindowHandle window, int x, int y, unsigned button, int count)
{
    MoveTo(window, x, y);
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
    }
    XFlush(display);
}

void PageWindowTest::MoveTo(CefWindowHandle window, int x, int y)
{
    auto [rootX, rootY] = foreign.OnScreen(window, x, y);
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
    XFlush(display);
}

std::pair<int, int> PageWindowTest::Reported(const std::string& name)
{
    const std::string marker = "s:" + name + ",i:";
    if (!client->WaitForText(marker))
        return { -1, -1 };
    // The first line that parses wins, so a name reported twice gives its older pair:
    // "s:at-beta,i:69,i:24" yields 69 and 24. The lines are those of the fixture's client, even if
    // Open was given another owner.
    for (const std::string& line : client->Lines()) {
        size_t at = line.find(marker);
        int x = 0;
        int y = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at + marker.size(), "%d,i:%d", &x, &y) == 2)
            return { x, y };
    }
    return { -1, -1 };
}
