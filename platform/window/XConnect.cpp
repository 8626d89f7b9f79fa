#include "platform/window/XConnect.h"

#include <cerrno>

#include <unistd.h>

namespace winx {

Display* OpenXDisplay(const char* name)
{
    constexpr int kAttempts = 40;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        errno = 0;
        if (Display* display = XOpenDisplay(name))
            return display;
        if (errno != EAGAIN && errno != ECONNRESET && errno != ECONNREFUSED && errno != ENOENT)
            return nullptr; // not allowed, or another lasting fault
        usleep(static_cast<useconds_t>(5000 + 1000 * attempt)); // about 1 s in all
    }
    return nullptr;
}

} // namespace winx
