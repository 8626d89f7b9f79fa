/*
 * Takes the selection on a connection whose events are never read, so requests for it stay
 * unanswered until the connection closes.
 */
#include "tests/support/SilentSelectionOwner.h"

SilentSelectionOwner::SilentSelectionOwner(const char* selection)
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, selection, False), window, CurrentTime);
    // Waits until the server has handled the buffered requests.
    XSync(m_display, False);
}

SilentSelectionOwner::~SilentSelectionOwner()
{
    if (m_display)
        XCloseDisplay(m_display);
}
