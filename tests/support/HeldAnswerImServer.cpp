/*
 * Claims an input-method server's selection, announces it on the root window and answers requests
 * for it from one thread. The constructor finishes its X calls before that thread starts, and the
 * destructor joins it before making its own, so two threads never use the connection at once.
 * Serve parks the first LOCALES request and has Answer send its reply once any later request
 * arrives.
 */
#include "tests/support/HeldAnswerImServer.h"

#include <X11/Xatom.h>

#include <poll.h>

HeldAnswerImServer::HeldAnswerImServer(const std::string& name)
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    m_selection = XInternAtom(m_display, ("@server=" + name).c_str(), False);
    m_locales = XInternAtom(m_display, "LOCALES", False);
    XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
    XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "XIM_SERVERS", False),
        XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&m_selection), 1);
    // Ownership and the listing are in place at the X server before the constructor returns, so a
    // client opened next finds both.
    XSync(m_display, False);
    m_thread = std::thread([this] { Serve(); });
}

HeldAnswerImServer::~HeldAnswerImServer()
{
    // With no display no thread was started, and joining it would throw.
    if (!m_display)
        return;
    m_stop = true;
    m_thread.join();
    XDeleteProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "XIM_SERVERS", False));
    XCloseDisplay(m_display);
}

void HeldAnswerImServer::Serve()
{
    while (!m_stop) {
        // Events Xlib has already queued would not make the socket readable, so poll only runs
        // when none are pending; its 20 ms limit lets the loop notice m_stop.
        if (XPending(m_display) == 0) {
            pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&connection, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.target == m_locales && !m_heldOnce) {
            m_held = request;
            m_heldOnce = true;
            continue;
        }
        if (m_held) {
            Answer(*m_held);
            m_held.reset();
            m_released = true;
        }
        Answer(request);
    }
}

void HeldAnswerImServer::Answer(const XSelectionRequestEvent& request)
{
    const std::string value = request.target == m_locales ? "@locale=xx_XX" : "";
    XSelectionEvent notify {};
    notify.type = SelectionNotify;
    notify.display = m_display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    // None tells the requestor it was refused, which is the reply for every target but LOCALES.
    notify.property = None;
    if (!value.empty() && request.property != None) {
        XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
        notify.property = request.property;
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
    XFlush(m_display);
}
