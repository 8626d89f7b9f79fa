/*
 * Opens an X connection of its own and turns each window operation into plain Xlib requests
 * followed by XSync, so the server has processed them when the call returns and other connections
 * can see the result. The constructor throws if no display opens, so the methods use the
 * connection without checking it. Close requests travel the other way: they arrive as client
 * messages on this connection and are picked out of its event queue.
 */
#include "ForeignClient.h"

#include "platform/window/XConnect.h"

#include <poll.h>
#include <stdexcept>

ForeignClient::ForeignClient()
    : m_display(winx::OpenXDisplay())
{
    if (!m_display)
        throw std::runtime_error("no X display for the foreign client");
    m_wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_wmDeleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
}

ForeignClient::~ForeignClient()
{
    XCloseDisplay(m_display);
}

uint32_t ForeignClient::CreateTopLevel(int x, int y, int width, int height)
{
    Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XSetWMProtocols(m_display, window, &m_wmDeleteWindow, 1);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    return static_cast<uint32_t>(window);
}

uint32_t ForeignClient::CreateChild(uint32_t parent, int x, int y, int width, int height)
{
    Window window = XCreateSimpleWindow(
        m_display, parent, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    return static_cast<uint32_t>(window);
}

void ForeignClient::Destroy(uint32_t window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

void ForeignClient::Resize(uint32_t window, int width, int height)
{
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_display, False);
}

bool ForeignClient::WaitForDeleteRequest(uint32_t window, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Empties Xlib's own queue first, since events already read from the socket would not wake
        // poll. Events that do not match are dropped.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.window == window
                && event.xclient.message_type == m_wmProtocols
                && static_cast<Atom>(event.xclient.data.l[0]) == m_wmDeleteWindow)
                return true;
        }
        pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
        // Sleeps 5 ms at most, so the deadline is checked even when nothing arrives.
        poll(&fd, 1, 5);
    }
    return false;
}
