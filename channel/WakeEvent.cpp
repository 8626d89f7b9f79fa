#include "channel/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

WakeEvent::WakeEvent()
    : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WakeEvent::~WakeEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeEvent::Signal()
{
    const uint64_t one = 1;
    // A full counter (impossible in practice) still leaves the event readable.
    [[maybe_unused]] ssize_t written = write(m_fd, &one, sizeof one);
}

void WakeEvent::Reset()
{
    uint64_t count = 0;
    [[maybe_unused]] ssize_t read_bytes = read(m_fd, &count, sizeof count);
}
