// What a person does with the pointer and the clipboard: dragging the main
// client's window by a page's caption band (XTest) and copying text from a
// page. These tests have the test screen to themselves.
#include "tests/e2e/E2eTest.h"

#include <X11/extensions/XTest.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace e2e;

namespace {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

class ScreenTest : public E2eTest {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_TRUE(m_display) << "no X display";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_display, &event, &error, &major, &minor)) << "no XTest";
    }
    void TearDown() override
    {
        if (m_display) {
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XCloseDisplay(m_display);
        }
        E2eTest::TearDown();
    }

    Point ScreenPosition(Window window)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return { x, y };
    }

    void MoveTo(Point p)
    {
        XTestFakeMotionEvent(m_display, -1, p.x, p.y, CurrentTime);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void Button(bool pressed)
    {
        XTestFakeButtonEvent(m_display, 1, pressed ? True : False, CurrentTime);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Moves in small steps, as a hand does.
    void Glide(Point from, Point to)
    {
        for (int step = 1; step <= 5; ++step)
            MoveTo({ from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5 });
    }

    // Waits up to `ms` for `window` to reach `expected`; where it is then.
    Point WaitForPosition(Window window, Point expected, int ms)
    {
        Point now = ScreenPosition(window);
        for (int waited = 0; !(now == expected) && waited < ms; waited += 20) {
            m_standIn->Pump(20);
            now = ScreenPosition(window);
        }
        return now;
    }

    Display* m_display = nullptr;
    StandInProcess* m_standIn = nullptr;
};

TEST_F(ScreenTest, a_drag_in_the_caption_band_moves_the_main_clients_window_until_the_focus_is_lost)
{
    m_standIn = LaunchConnected(ServingPages());
    ASSERT_TRUE(m_standIn);
    const Window topLevel = m_standIn->Ready()["top_level"].get<Window>();
    // The page fills the host area, 40 pixels below the top of the window
    // that drags; a band of 80 pixels covers its first 40 rows.
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby", "0,0,600,400 80");
    m_standIn->Pump(300);
    const Point start = ScreenPosition(topLevel);

    // A press below the band moves nothing.
    Point below { start.x + 300, start.y + 300 };
    MoveTo(below);
    Button(true);
    Glide(below, { below.x + 20, below.y + 20 });
    Button(false);
    EXPECT_EQ(WaitForPosition(topLevel, { start.x + 20, start.y + 20 }, 500), start);

    // In the band the window follows the pointer by (+15, -7).
    Point grip { start.x + 300, start.y + 60 };
    MoveTo(grip);
    Button(true);
    Glide(grip, { grip.x + 15, grip.y - 7 });
    const Point moved { start.x + 15, start.y - 7 };
    EXPECT_EQ(WaitForPosition(topLevel, moved, 3000), moved);

    // Once the main client says the focus went, the drag is over.
    Send(*m_standIn, "lostfocus 1");
    m_standIn->Pump(300);
    const Point here = ScreenPosition(topLevel);
    Glide({ grip.x + 15, grip.y - 7 }, { grip.x + 45, grip.y + 23 });
    EXPECT_EQ(WaitForPosition(topLevel, { here.x + 30, here.y + 30 }, 500), here);
    Button(false);
}

TEST_F(ScreenTest, onclipboard_puts_its_first_argument_on_the_clipboard)
{
    m_standIn = LaunchConnected(ServingPages());
    ASSERT_TRUE(m_standIn);
    OpenPage(*m_standIn, 1, "/lobby.html", "E2E Lobby");
    Send(*m_standIn, "script 1 document.getElementById('copy').click()");
    std::string text;
    for (int attempt = 0; attempt < 50 && text != "Room 7, Classic"; ++attempt) {
        m_standIn->Pump(100);
        text.clear();
        FILE* xclip = popen("xclip -o -selection clipboard 2>/dev/null", "r");
        ASSERT_TRUE(xclip);
        std::array<char, 256> buffer {};
        while (fgets(buffer.data(), buffer.size(), xclip))
            text += buffer.data();
        pclose(xclip);
    }
    EXPECT_EQ(text, "Room 7, Classic");
}

} // namespace
