// The X input method of one thread's connection and the input contexts of
// that thread's windows. It waits for the method XMODIFIERS names with an
// instantiate callback, so a server that starts later, or again after it
// died (the destroy callback), is taken up and every context made anew for
// it; until then X's local method (the compose table: dead keys, Compose
// sequences) stands in. Every event of the connection passes Filter first.
// Each of Xlib's calls that open a server's method (the registration, the
// server's announcement, Open) and each context's making are guarded by an
// XimServerNudge.
// Made on the first ImeEnable of the thread; the owner thread only.
#pragma once

#include "platform/window/WinTypes.h"

#include <X11/Xlib.h>

#include <map>
#include <memory>

namespace winx {

class ThreadContext;
class XimContext;

class XInputMethod {
public:
    explicit XInputMethod(Display* display);
    ~XInputMethod();
    XInputMethod(const XInputMethod&) = delete;
    XInputMethod& operator=(const XInputMethod&) = delete;

    // True when the event was the method's: its own traffic, a key it took,
    // or a commit (posted as WM_IME_COMPOSITION). Focus changes of windows
    // with a context are noted and passed on.
    static bool Filter(ThreadContext& thread, XEvent& event);

    XimContext* Context(HWND hwnd, bool create);
    void Forget(HWND hwnd);

private:
    // A server listed itself in XIM_SERVERS on the root window.
    bool AnnouncesServer(const XEvent& event) const;
    static void OnInstantiate(Display* display, XPointer self, XPointer data);
    static void OnDestroy(XIM im, XPointer self, XPointer data);
    void Open();
    void OpenLocal();
    void Use(XIM im);
    void Close();

    Display* m_display;
    Atom m_servers = None;
    bool m_registered = false;
    XIM m_im = nullptr;
    XFontSet m_fontSet = nullptr;
    std::map<HWND, std::unique_ptr<XimContext>> m_contexts;
};

} // namespace winx
