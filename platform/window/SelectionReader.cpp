#include "platform/window/SelectionReader.h"

#include "platform/window/ClipboardServer.h"
#include "platform/window/XConnect.h"
#include "platform/window/XErrorTrap.h"

#include <X11/Xatom.h>

#include <poll.h>

#include <memory>

namespace winx {

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Waits for the next event of `window` of the given type until the
// deadline; false when it did not come.
bool WaitForEvent(Display* display, Window window, int type, Clock::time_point deadline, XEvent& event)
{
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left)) > 0)
            XEventsQueued(display, QueuedAfterReading);
    }
}

// Takes the whole property (deleting it, which tells an INCR sender to go
// on); false when it is missing.
bool TakeProperty(Display* display, Window window, Atom property, Atom& type, std::string& bytes)
{
    bytes.clear();
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType, &type,
                &format, &count, &after, &data)
                != Success
            || type == None) {
            if (data)
                XFree(data);
            return false;
        }
        size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes.append(reinterpret_cast<char*>(data), count * unit);
        XFree(data);
        if (after == 0)
            break;
        offset += static_cast<long>(count * unit / 4);
    }
    XDeleteProperty(display, window, property);
    XFlush(display);
    return true;
}

class Requestor {
public:
    explicit Requestor(Display* display)
        : m_display(display)
        , m_window(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0))
        , m_property(XInternAtom(display, "ZUMBRA_SELECTION", False))
        , m_incr(XInternAtom(display, "INCR", False))
    {
        XSelectInput(display, m_window, PropertyChangeMask);
    }

    // The bytes of `target`, or none when refused or not answered in time.
    std::optional<std::string> Convert(Atom selection, Atom target, Clock::time_point deadline)
    {
        XConvertSelection(m_display, selection, target, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        if (!WaitForEvent(m_display, m_window, SelectionNotify, deadline, event)
            || event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        std::string bytes;
        if (!TakeProperty(m_display, m_window, m_property, type, bytes))
            return std::nullopt;
        if (type != m_incr)
            return bytes;
        // INCR: each new value of the property is one piece, an empty one
        // ends it. The notice of the INCR value itself may still be queued:
        // a notice whose property is gone already is passed over.
        std::string whole;
        for (;;) {
            if (!WaitForEvent(m_display, m_window, PropertyNotify, deadline, event))
                return std::nullopt;
            if (event.xproperty.atom != m_property || event.xproperty.state != PropertyNewValue
                || !TakeProperty(m_display, m_window, m_property, type, bytes))
                continue;
            if (bytes.empty())
                return whole;
            whole += bytes;
        }
    }

private:
    Display* m_display;
    Window m_window;
    Atom m_property;
    Atom m_incr;
};

} // namespace

std::optional<std::string> ReadSelectionText(XSelection which, std::chrono::milliseconds timeout)
{
    XErrorTrap::InstallHandlers();
    std::unique_ptr<Display, DisplayCloser> display(OpenXDisplay());
    if (!display)
        return std::nullopt;
    Atom selection = which == XSelection::Clipboard ? XInternAtom(display.get(), "CLIPBOARD", False) : XA_PRIMARY;
    Window owner = XGetSelectionOwner(display.get(), selection);
    if (owner == None)
        return std::nullopt;
    if (std::optional<SelectionText> own = ClipboardServer::Instance().OwnText(which, owner))
        return own->text;
    Clock::time_point deadline = Clock::now() + timeout;
    Requestor requestor(display.get());
    if (auto utf8 = requestor.Convert(selection, XInternAtom(display.get(), "UTF8_STRING", False), deadline))
        return utf8;
    if (Clock::now() >= deadline)
        return std::nullopt;
    if (auto latin1 = requestor.Convert(selection, XA_STRING, deadline))
        return Latin1ToUtf8(*latin1);
    return std::nullopt;
}

} // namespace winx
