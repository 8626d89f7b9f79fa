// One window's X input context. It exists while the window takes text
// (ImeEnable) and has an input method to talk to; it is focused while the
// window also has the X input focus, so keys reach the method only then.
// The method's on-the-spot preedit callbacks (start, draw, caret, done) and
// its commits become WM_IME_COMPOSITION messages in the window's queue, in
// order with the key messages; each message names one composition kept here
// until ImeGetComposition takes it. Where the method offers no callbacks, it
// draws its preedit itself at the caret (over-the-spot) or in its own window.
// The caret rectangle is passed on as the spot and area, where the method
// puts its candidate window. The window's own thread only.
#pragma once

#include "platform/window/WinApi.h"

#include <X11/Xlib.h>

#include <deque>
#include <string>

namespace winx {

class XimContext {
public:
    explicit XimContext(HWND hwnd);
    ~XimContext();
    XimContext(const XimContext&) = delete;
    XimContext& operator=(const XimContext&) = delete;

    HWND Window() const { return m_hwnd; }
    bool Enabled() const { return m_enabled; }

    // The method is (again) there: make the X context for it. Xlib wants a
    // font set for a method that draws the preedit at the spot (it draws
    // with its own fonts).
    void Attach(Display* display, XIM im, XFontSet fontSet);
    // The method goes: `gone` when its connection already died (the X
    // context is then freed with it and must not be destroyed).
    void Detach(bool gone);

    void SetEnabled(bool enabled);
    void SetFocused(bool focused);
    void SetCaret(const RECT& caret);
    // Drops the method's composition (the page's text field changed).
    void Cancel();
    // A key press with key code 0 is text the method committed (a server's
    // commit or a finished compose sequence): posts it. False for others.
    bool TakeCommit(XKeyEvent& event);
    bool TakeComposition(WPARAM serial, IMECOMPOSITION* out);

private:
    // Xlib's callback types; the first argument is in fact the XIC.
    static int OnPreeditStart(XIC ic, XPointer self, XPointer data);
    static void OnPreeditDone(XIM ic, XPointer self, XPointer data);
    static void OnPreeditDraw(XIM ic, XPointer self, XPointer draw);
    static void OnPreeditCaret(XIM ic, XPointer self, XPointer caret);
    void ApplyFocus();
    void ApplySpot();
    void PostPreedit();
    void Post(DWORD kind, std::u16string text, int caret);

    HWND m_hwnd;
    Display* m_display = nullptr;
    XIC m_ic = nullptr;
    XIMStyle m_style = 0;
    bool m_enabled = false;
    bool m_focused = false;
    bool m_icFocused = false;
    bool m_hasCaret = false;
    RECT m_caret {};
    std::u32string m_preedit; // as the draw callbacks built it, in characters
    int m_preeditCaret = 0;
    bool m_preeditShown = false; // what the window heard last
    std::u16string m_shownText;
    int m_shownCaret = 0;
    WPARAM m_nextSerial = 1;
    std::deque<IMECOMPOSITION> m_posted;
};

} // namespace winx
