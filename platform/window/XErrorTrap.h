// Process-wide X error policy and a scoped check for one group of requests.
//
// Requests on windows that another process destroyed fail with BadWindow,
// BadDrawable, BadMatch and the like. Xlib's default handler ends the
// process on any of them; ours records and ignores every protocol error (the
// unexpected kinds with a log line), so a dead foreign window can never take
// the web process down. A lost server connection ends the process with exit
// code 1 after a log line (see WinApi.h).
//
// XErrorTrap tells whether any request issued on this thread's connection
// while it lived failed: create it, issue the requests, ask Failed() (which
// waits for the server's answers with XSync).
#pragma once

#include <X11/Xlib.h>

namespace winx {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    bool Failed();
    // The X error code of the first failure, 0 for none.
    int ErrorCode() const { return m_errorCode; }

    // Installs the handlers once per process; idempotent.
    static void InstallHandlers();
    // Protocol errors met so far by the process (tests look at it).
    static unsigned long ErrorCount();

private:
    friend int HandleXError(Display*, XErrorEvent*);
    Display* m_display;
    unsigned long m_firstSerial;
    int m_errorCode = 0;
    XErrorTrap* m_outer;
};

} // namespace winx
