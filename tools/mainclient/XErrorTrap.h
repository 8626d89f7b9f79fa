// Keeps X protocol errors from ending the stand-in: the windows of another
// process (the web process's browser windows inside our host area) can
// vanish at any moment, and Xlib's default handler would exit on the
// BadWindow that follows. A trap counts the errors raised while it lives,
// so a caller can tell whether its own requests failed.
#pragma once

#include <X11/Xlib.h>

namespace mainclient {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);

    // Flushes the requests made so far; true when any of them raised an error.
    bool Failed();

    // Installs the counting handler for the whole process (once is enough).
    static void InstallHandler();

private:
    Display* m_display;
    unsigned long m_errorsBefore;
};

} // namespace mainclient
