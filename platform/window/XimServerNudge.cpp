#include "platform/window/XimServerNudge.h"

#include "platform/window/XConnect.h"

#include <glog/logging.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace winx {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(200);

// Asks each server listed in XIM_SERVERS for its locales; the answers come
// to `window` and are thrown away.
int AskServers(Display* display, Window window)
{
    Atom servers = XInternAtom(display, "XIM_SERVERS", True);
    if (servers == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), servers, 0, 1024, False, XA_ATOM, &type,
            &format, &count, &after, &data)
            != Success
        || !data)
        return 0;
    Atom locales = XInternAtom(display, "LOCALES", False);
    Atom answer = XInternAtom(display, "ZUMBRA_XIM_NUDGE", False);
    int asked = 0;
    const Atom* names = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; format == 32 && i < count; ++i) {
        if (XGetSelectionOwner(display, names[i]) == None)
            continue;
        XConvertSelection(display, names[i], locales, answer, window, CurrentTime);
        ++asked;
    }
    XFree(data);
    XFlush(display);
    return asked;
}

} // namespace

XimServerNudge::XimServerNudge(std::string displayName)
    : m_displayName(std::move(displayName))
    , m_thread([this] { Run(); })
{
}

XimServerNudge::~XimServerNudge()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_ended.notify_one();
    m_thread.join();
}

bool XimServerNudge::Ended()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_for(lock, kInterval, [this] { return m_done; });
}

void XimServerNudge::Run()
{
    if (Ended())
        return;
    Display* display = OpenXDisplay(m_displayName.c_str());
    if (!display)
        return;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    int rounds = 0;
    do {
        if (AskServers(display, window) > 0 && ++rounds == 1)
            LOG(WARNING) << "the X input method has not answered for " << kInterval.count()
                         << " ms; asking it again until it does (a server at its start can sit on an answer)";
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    } while (!Ended());
    if (rounds > 0)
        LOG(INFO) << "the X input method's call returned after " << rounds << " reminders";
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace winx
