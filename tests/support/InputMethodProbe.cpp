// Waits until the X input method on $DISPLAY answers: it opens the method,
// types "ni" and space into a window of its own through XTest and succeeds
// once a commit with a Han character arrives. An input-method server shows
// itself on the root window before its engine has loaded its dictionaries;
// the tests start typing only after this. Its XOpenIM is guarded as the web
// process's is (a server at its start can sit on its answer).
//   input_method_probe [seconds]     exit 0 ready, 1 not within the time
#include "platform/window/XimServerNudge.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void Tap(Display* display, KeySym key)
{
    KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

// A commit with a character from the CJK blocks (UTF-8 lead bytes E3-E9).
bool HasHan(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xE9)
            return true;
    return false;
}

// The probe takes the preedit on the spot, as the web process does, where
// the server offers that.
int IgnoreStart(XIC, XPointer, XPointer)
{
    return -1;
}

void Ignore(XIM, XPointer, XPointer)
{
}

XIC OnTheSpotContext(XIM im, Window window)
{
    XICCallback start { nullptr, &IgnoreStart };
    XIMCallback ignore { nullptr, &Ignore };
    XVaNestedList preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback,
        &ignore, XNPreeditDrawCallback, &ignore, XNPreeditCaretCallback, &ignore, nullptr);
    XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditCallbacks | XIMStatusNothing, XNClientWindow, window,
        XNFocusWindow, window, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    // A server that draws the preedit itself offers the root style.
    if (!ic)
        ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
            XNFocusWindow, window, nullptr);
    return ic;
}

// Types one probe and waits up to `wait` for the commit.
bool Probe(Display* display, XIC ic, Clock::duration wait)
{
    for (KeySym key : { XK_n, XK_i, XK_space })
        Tap(display, key);
    Clock::time_point until = Clock::now() + wait;
    while (Clock::now() < until) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (XFilterEvent(&event, None) || event.type != KeyPress)
                continue;
            char text[64];
            KeySym keysym = NoSymbol;
            Status status = 0;
            int length = Xutf8LookupString(ic, &event.xkey, text, sizeof text - 1, &keysym, &status);
            if (length > 0 && HasHan(std::string(text, static_cast<size_t>(length))))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Tap(display, XK_Escape); // whatever the engine held
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSetLocaleModifiers("")) {
        std::fprintf(stderr, "input_method_probe: no C.UTF-8 locale\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "input_method_probe: no X display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 40, 0, 0, 0xffffff);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XMapRaised(display, window);
    XSync(display, False);
    bool ready = false;
    while (!ready && Clock::now() < deadline) {
        XIM im = nullptr;
        {
            winx::XimServerNudge nudge(DisplayString(display));
            im = XOpenIM(display, nullptr, nullptr, nullptr);
        }
        XIC ic = im ? OnTheSpotContext(im, window) : nullptr;
        if (ic) {
            long mask = 0;
            XGetICValues(ic, XNFilterEvents, &mask, nullptr);
            XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | mask);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSetICFocus(ic);
            ready = Probe(display, ic, std::chrono::milliseconds(500));
            XDestroyIC(ic);
        }
        if (im)
            XCloseIM(im);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    if (!ready)
        std::fprintf(stderr, "input_method_probe: no Han commit within %g s\n", seconds);
    return ready ? 0 : 1;
}
