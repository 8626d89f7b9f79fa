// What a person types into a page of the main client's window, the whole
// way: real key presses and clicks (xdotool, through XTest) on the screen
// server reach the web process's browser window, and what the page saw (its
// key events with their modifier and lock states, its fields' values, the
// focus) comes back to the stand-in as the page's log calls over the
// channel. The keyboard and its locks belong to the whole X server: the
// screen server, one test at a time.
#include "tests/e2e/E2eTest.h"

#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string kZhong = "\xe4\xb8\xad"; // 中
constexpr KeySym kZhongKeySym = 0x1000000 + 0x4e2d; // its Unicode key symbol

// While it lives, a key that no layout uses types 中, as an input tool that
// sends Unicode key symbols sets one up. xdotool would map such a key for
// the moment of one press only, and the web process might read the map
// after it changed back.
class UnicodeKey {
public:
    UnicodeKey(Display* display, KeySym keysym)
        : m_display(display)
    {
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(display, &min, &max);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &perCode);
        for (int code = max; code >= min && m_code == 0; --code) {
            bool unused = true;
            for (int i = 0; i < perCode; ++i)
                unused = unused && map[(code - min) * perCode + i] == NoSymbol;
            if (unused)
                m_code = code;
        }
        XFree(map);
        if (m_code == 0)
            return;
        KeySym symbols[2] = { keysym, keysym };
        XChangeKeyboardMapping(display, m_code, 2, symbols, 1);
        XSync(display, False);
    }
    ~UnicodeKey()
    {
        if (m_code == 0)
            return;
        KeySym none[2] = { NoSymbol, NoSymbol };
        XChangeKeyboardMapping(m_display, m_code, 2, none, 1);
        XSync(m_display, False);
    }
    UnicodeKey(const UnicodeKey&) = delete;
    UnicodeKey& operator=(const UnicodeKey&) = delete;
    bool Ready() const { return m_code != 0; }

private:
    Display* m_display;
    int m_code = 0;
};

class TypingTest : public E2eTest {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_TRUE(m_display) << "no X display";
        m_numLock = XkbKeysymToModifiers(m_display, XK_Num_Lock);
        Unlock();
        m_standIn = LaunchConnected(ServingPages());
        ASSERT_TRUE(m_standIn);
        OpenPage(*m_standIn, 1, "/typing.html", "E2E Typing", "0,0,600,400 0");
        ExpectLog("frame ready");
    }
    void TearDown() override
    {
        if (m_display) {
            Unlock(); // the next test on this server starts with the locks off
            XCloseDisplay(m_display);
        }
        E2eTest::TearDown();
    }

    void Unlock() const
    {
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask | m_numLock, 0);
        XSync(m_display, False);
    }
    // Runs xdotool with the words given (its commands may follow each other).
    void Xdotool(const std::string& words) const
    {
        EXPECT_EQ(std::system(("xdotool " + words).c_str()), 0) << "xdotool " << words;
    }
    // Clicks at x, y of the page (which fills the host area from its corner).
    void ClickPage(int x, int y) const
    {
        Window host = m_standIn->Ready()["host_area"].get<Window>();
        Window child = 0;
        int screenX = 0, screenY = 0;
        XTranslateCoordinates(m_display, host, DefaultRootWindow(m_display), x, y, &screenX, &screenY, &child);
        Xdotool("mousemove " + std::to_string(screenX) + " " + std::to_string(screenY) + " click 1");
    }
    bool ExpectLog(const std::string& text)
    {
        return !Expect(*m_standIn, { "CMD_CLIENT_LOG", 1u, { { "text", text } } }).empty();
    }

    Display* m_display = nullptr;
    unsigned m_numLock = 0;
    StandInProcess* m_standIn = nullptr;
};

TEST_F(TypingTest, keys_typed_into_the_page_arrive_as_a_desktop_browser_gives_them)
{
    UnicodeKey zhong(m_display, kZhongKeySym);
    ASSERT_TRUE(zhong.Ready()) << "no free key for the Unicode key symbol";
    ClickPage(300, 20);
    ExpectLog("press 0000");
    ExpectLog("focus name");

    // Each line the page logs: "down key code keyCode" and the states of
    // Shift, Control, CapsLock and NumLock; "input field value".
    struct Case {
        const char* what;
        std::vector<std::string> keys; // xdotool commands, one run each
        std::vector<std::string> logs; // in the order they come
    };
    const Case cases[] = {
        { "Shift types capitals", { "type Ab" },
            { "down Shift ShiftLeft 16 1000", "down A KeyA 65 1000", "input name A", "down b KeyB 66 0000",
                "input name Ab" } },
        { "a named key moves the caret", { "key Home", "type x" }, { "down Home Home 36 0000", "input name xAb" } },
        { "Ctrl+A selects all and typing replaces it", { "key ctrl+a", "type z" },
            { "down Control ControlLeft 17 0100", "down a KeyA 65 0100", "input name z" } },
        { "a Unicode key symbol types Chinese", { "type " + kZhong }, { "input name z" + kZhong } },
        { "Tab moves the focus and types no tab", { "key Tab", "type n" },
            { "down Tab Tab 9 0000", "focus next", "input next n" } },
        { "Caps Lock gives capitals and shows in getModifierState",
            { "key Caps_Lock", "type q", "key Caps_Lock", "type q" },
            { "down CapsLock CapsLock 20 0010", "down Q KeyQ 81 0010", "input next nQ",
                "down CapsLock CapsLock 20 0000", "down q KeyQ 81 0000", "input next nQq" } },
        { "Num Lock turns the keypad's End into 1", { "key Num_Lock KP_End Num_Lock KP_End", "type e" },
            { "down NumLock NumLock 144 0001", "down 1 Numpad1 97 0001", "input next nQq1",
                "down NumLock NumLock 144 0000", "down End Numpad1 35 0000", "input next nQq1e" } },
        { "in a frame of another origin too", { "key Tab Caps_Lock", "type w", "key Caps_Lock", "type w" },
            { "frame focus inner", "frame down CapsLock CapsLock 20 0010", "frame down W KeyW 87 0010",
                "frame input inner W", "frame down w KeyW 87 0000", "frame input inner Ww" } },
        { "Shift+Tab moves the focus back, selecting the field's text", { "key shift+Tab", "type b" },
            { "focus next", "input next b" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& keys : c.keys)
            Xdotool(keys);
        for (const std::string& log : c.logs) {
            if (!ExpectLog(log))
                break; // the rest of the row would only repeat the failure
        }
    }
}

TEST_F(TypingTest, locks_turned_on_while_the_page_saw_no_key_show_from_the_first_click)
{
    // The locks go on at the keyboard itself, with no key event to any window.
    XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask | m_numLock, LockMask | m_numLock);
    XSync(m_display, False);
    ClickPage(300, 20);
    ExpectLog("press 0011");
    ExpectLog("focus name");
    Xdotool("type a");
    ExpectLog("down A KeyA 65 0011");
    ExpectLog("input name A");
    Unlock();
    ClickPage(300, 70);
    ExpectLog("press 0000");
    Xdotool("type a");
    ExpectLog("down a KeyA 65 0000");
    ExpectLog("input next a");
}

} // namespace
