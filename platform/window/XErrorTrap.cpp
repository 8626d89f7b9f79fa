/*
 * Replaces Xlib's two process-wide error handlers and lets scoped traps learn whether their own
 * requests failed. Live traps of a thread form a linked list through m_outer, innermost first, and
 * the protocol error handler walks the list of the thread it runs on. Traps must therefore end in
 * reverse order of creation, on the thread that made them.
 */
#include "platform/window/XErrorTrap.h"

#include <glog/logging.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <X11/Xproto.h>

namespace winx {

namespace {

thread_local XErrorTrap* t_innermostTrap = nullptr;
std::atomic<unsigned long> g_errorCount { 0 };

bool IsExpectedError(int code)
{
    // Errors that a window or drawable gone from under us produces, plus
    // anything an extension reports.
    return code == BadWindow || code == BadDrawable || code == BadMatch || code == BadPixmap || code == BadGC
        || code >= 128;
}

int HandleXIOError(Display* display)
{
    LOG(ERROR) << "X server connection lost (display " << DisplayString(display)
               << "); the web process cannot go on without its windows, exiting with code 1";
    // _Exit runs no static destructors or atexit handlers, which might otherwise call Xlib on the
    // dead connection.
    std::_Exit(1);
}

} // namespace

int HandleXError(Display* display, XErrorEvent* error)
{
    g_errorCount.fetch_add(1, std::memory_order_relaxed);
    for (XErrorTrap* trap = t_innermostTrap; trap; trap = trap->m_outer) {
        // Errors arrive late, so the serial sorts them: a trap whose first serial is 120 ignores
        // an error for request 118, while an outer trap that began at 100 records it. A code
        // already stored is kept.
        if (trap->m_display == display && error->serial >= trap->m_firstSerial && trap->m_errorCode == 0)
            trap->m_errorCode = error->error_code;
    }
    if (!IsExpectedError(error->error_code)) {
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text - 1);
        LOG(WARNING) << "X error ignored: " << text << " (request " << static_cast<int>(error->request_code)
                     << "." << static_cast<int>(error->minor_code) << ", resource 0x" << std::hex
                     << error->resourceid << ")";
    }
    return 0;
}

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display)
    , m_firstSerial(NextRequest(display))
    , m_outer(t_innermostTrap)
{
    t_innermostTrap = this;
}

XErrorTrap::~XErrorTrap()
{
    t_innermostTrap = m_outer;
}

bool XErrorTrap::Failed()
{
    XSync(m_display, False);
    return m_errorCode != 0;
}

void XErrorTrap::InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(HandleXError);
        XSetIOErrorHandler(HandleXIOError);
    });
}

unsigned long XErrorTrap::ErrorCount()
{
    return g_errorCount.load(std::memory_order_relaxed);
}

} // namespace winx
