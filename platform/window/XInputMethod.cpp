#include "platform/window/XInputMethod.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/Utf8Ctype.h"
#include "platform/window/XimContext.h"
#include "platform/window/XimServerNudge.h"

#include <glog/logging.h>

#include <cstdlib>

namespace winx {

XInputMethod::XInputMethod(Display* display)
    : m_display(display)
{
    {
        Utf8Ctype utf8;
        if (!utf8.Active())
            return;
        // Any font does: the methods that want one draw with their own.
        char** missing = nullptr;
        int missingCount = 0;
        char* fallback = nullptr;
        m_fontSet = XCreateFontSet(
            display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,fixed,*", &missing, &missingCount, &fallback);
        if (missing)
            XFreeStringList(missing);
        XSetLocaleModifiers("");
        m_servers = XInternAtom(display, "XIM_SERVERS", False);
        // Opens the method to see whether it is there, and then calls
        // OnInstantiate at once.
        XimServerNudge nudge(DisplayString(display));
        m_registered = XRegisterIMInstantiateCallback(display, nullptr, nullptr, nullptr,
            &XInputMethod::OnInstantiate, reinterpret_cast<XPointer>(this));
    }
    if (!m_im) {
        const char* modifiers = std::getenv("XMODIFIERS");
        LOG(INFO) << "no X input method answers (XMODIFIERS=" << (modifiers ? modifiers : "")
                  << "); X's compose table stands in until one starts";
        OpenLocal();
    }
}

XInputMethod::~XInputMethod()
{
    // Destroying contexts and closing the method wait for the server's
    // answers, which a server that died unnoticed never gives: let Xlib see
    // the end of its window first (the connection's last events; the
    // thread's windows are going anyway).
    if (m_im) {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XFilterEvent(&event, None);
        }
    }
    m_contexts.clear();
    Close();
    if (m_fontSet)
        XFreeFontSet(m_display, m_fontSet);
    if (m_registered) {
        Utf8Ctype utf8;
        XSetLocaleModifiers("");
        XUnregisterIMInstantiateCallback(m_display, nullptr, nullptr, nullptr, &XInputMethod::OnInstantiate,
            reinterpret_cast<XPointer>(this));
    }
}

bool XInputMethod::Filter(ThreadContext& thread, XEvent& event)
{
    XInputMethod* method = thread.InputMethod();
    if (method && method->AnnouncesServer(event)) {
        // Xlib opens the new server's method inside XFilterEvent to see
        // whether it answers, before OnInstantiate.
        XimServerNudge nudge(DisplayString(method->m_display));
        return XFilterEvent(&event, None);
    }
    if (XFilterEvent(&event, None))
        return true;
    if (!method)
        return false;
    switch (event.type) {
    case KeyPress:
        if (XimContext* context = method->Context(static_cast<HWND>(event.xkey.window), false))
            return context->TakeCommit(event.xkey);
        return false;
    case FocusIn:
    case FocusOut:
        if (event.xfocus.detail == NotifyPointer)
            return false;
        if (XimContext* context = method->Context(static_cast<HWND>(event.xfocus.window), false))
            context->SetFocused(event.type == FocusIn);
        return false;
    default:
        return false;
    }
}

bool XInputMethod::AnnouncesServer(const XEvent& event) const
{
    return event.type == PropertyNotify && event.xproperty.atom == m_servers
        && event.xproperty.state == PropertyNewValue
        && event.xproperty.window == DefaultRootWindow(m_display);
}

XimContext* XInputMethod::Context(HWND hwnd, bool create)
{
    auto found = m_contexts.find(hwnd);
    if (found != m_contexts.end())
        return found->second.get();
    if (!create)
        return nullptr;
    auto context = std::make_unique<XimContext>(hwnd);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    context->SetFocused(focus == hwnd);
    if (m_im)
        context->Attach(m_display, m_im, m_fontSet);
    return m_contexts.emplace(hwnd, std::move(context)).first->second.get();
}

void XInputMethod::Forget(HWND hwnd)
{
    m_contexts.erase(hwnd);
}

void XInputMethod::OnInstantiate(Display*, XPointer self, XPointer)
{
    // The named method appeared (or the local one, when none is named):
    // it replaces whatever stood in for it.
    auto* method = reinterpret_cast<XInputMethod*>(self);
    method->Close();
    method->Open();
    if (!method->m_im)
        method->OpenLocal();
}

void XInputMethod::OnDestroy(XIM im, XPointer self, XPointer)
{
    // The server died: its method and contexts are freed already. The
    // instantiate callback fires again when it comes back.
    auto* method = reinterpret_cast<XInputMethod*>(self);
    if (im != method->m_im)
        return; // our own XCloseIM
    LOG(INFO) << "X input method lost; waiting for it to come back";
    method->m_im = nullptr;
    for (auto& [hwnd, context] : method->m_contexts)
        context->Detach(true);
    method->OpenLocal();
}

void XInputMethod::Open()
{
    XIM im = nullptr;
    {
        Utf8Ctype utf8;
        if (!utf8.Active())
            return;
        XSetLocaleModifiers("");
        XimServerNudge nudge(DisplayString(m_display));
        im = XOpenIM(m_display, nullptr, nullptr, nullptr);
    }
    if (!im)
        return;
    const char* modifiers = std::getenv("XMODIFIERS");
    LOG(INFO) << "X input method opened (XMODIFIERS=" << (modifiers ? modifiers : "") << ", locale "
              << XLocaleOfIM(im) << ")";
    Use(im);
}

void XInputMethod::OpenLocal()
{
    XIM im = nullptr;
    {
        Utf8Ctype utf8;
        if (!utf8.Active())
            return;
        XSetLocaleModifiers("@im=none");
        im = XOpenIM(m_display, nullptr, nullptr, nullptr);
        XSetLocaleModifiers("");
    }
    if (im)
        Use(im);
}

void XInputMethod::Use(XIM im)
{
    m_im = im;
    XIMCallback destroy { reinterpret_cast<XPointer>(this),
        reinterpret_cast<XIMProc>(&XInputMethod::OnDestroy) };
    XSetIMValues(im, XNDestroyCallback, &destroy, nullptr);
    for (auto& [hwnd, context] : m_contexts)
        context->Attach(m_display, im, m_fontSet);
}

void XInputMethod::Close()
{
    if (!m_im)
        return;
    for (auto& [hwnd, context] : m_contexts)
        context->Detach(false);
    XIM im = m_im;
    m_im = nullptr;
    XCloseIM(im);
}

} // namespace winx
