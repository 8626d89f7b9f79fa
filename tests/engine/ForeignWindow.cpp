/*
 * Opens an X connection of its own, maps a plain window on it, and drives the pointer and keyboard
 * through XTest, so input arrives as if from real devices. The one connection serves all the
 * methods; only construction and destruction check it for null, so callers check display before
 * they use the rest.
 */
#include "ForeignWindow.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {

Window MapParent(Display* display)
{
    if (!display)
        return 0;
    Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(display, parent);
    // Waits until the server has made and mapped the window, so another connection can use its id
    // right away.
    XSync(display, False);
    return parent;
}

} // namespace

// Members are initialized in the order the header declares them, so display must stay declared
// before parent, which is made from it.
ForeignWindow::ForeignWindow()
    : display(XOpenDisplay(nullptr))
    , parent(MapParent(display))
{
}

ForeignWindow::~ForeignWindow()
{
    if (display) {
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
}

std::pair<int, int> ForeignWindow::OnScreen(Window window, int x, int y) const
{
    int rootX = 0;
    int rootY = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    return { rootX, rootY };
}

void ForeignWindow::Click(std::pair<int, int> at, unsigned button) const
{
    // Screen -1 means the one the pointer is on. The requests wait in Xlib's buffer until the
    // flush sends them.
    XTestFakeMotionEvent(display, -1, at.first, at.second, 0);
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    XFlush(display);
}

void ForeignWindow::Keys(const std::vector<KeySym>& keys, bool shift) const
{
    // A keycode carries no case: XK_A without shift types a small a.
    KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(display, shiftKey, True, 0);
    for (KeySym key : keys) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
    }
    if (shift)
        XTestFakeKeyEvent(display, shiftKey, False, 0);
    XFlush(display);
}

Window ForeignWindow::TopLevelNamed(const std::string& title, int timeoutMs) const
{
    // Looks at least once, even with a timeout of 0. Only the sleeps are counted: 50 ms gives
    // looks at 0, 20, 40 and 60.
    for (int waited = 0;; waited += 20) {
        Window root;
        Window parentOfRoot;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parentOfRoot, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            XTextProperty name {};
            if (XGetTextProperty(display, children[i], &name, XA_WM_NAME) && name.value) {
                if (std::string(reinterpret_cast<char*>(name.value), name.nitems) == title)
                    found = children[i];
                XFree(name.value);
            }
        }
        if (children)
            XFree(children);
        if (found || waited >= timeoutMs)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
