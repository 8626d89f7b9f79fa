// Events and the waits of a thread that has windows or a message queue.
#include "platform/window/WinApi.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/Tick.h"

#include <cerrno>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// An event is an eventfd: readable while set.
struct EventObject {
    // Opened non-blocking by CreateEventW and closed by CloseHandle, so it lives exactly as long
    // as the object.
    int fd;
    // When true, a wait leaves the counter alone and the event stays set until ResetEvent; when
    // false, the wait that reads the counter takes the event.
    bool manualReset;
};

// The handle is the address of the EventObject itself, so it is valid only from CreateEventW until
// CloseHandle.
EventObject* AsEvent(HANDLE handle)
{
    return reinterpret_cast<EventObject*>(handle);
}

// Waits on the descriptors and the calling thread's messages. `claim(i)`
// confirms that descriptor i really is taken (an auto-reset event another
// waiter got first is not).
template<typename Claim> DWORD WaitForInput(DWORD count, const int* fds, DWORD milliseconds, Claim claim)
{
    winx::ThreadContext& context = winx::ThreadContext::Current();
    DWORD start = winx::TickCount();
    // Two slots beyond the caller's: the wake descriptor at index count and, once a display is
    // open, its connection at count + 1.
    std::vector<pollfd> polled(count + 2);
    for (;;) {
        // Messages are looked for before the descriptors, so a queued message wins over an event
        // that is already set.
        if (context.HasMessages())
            return WAIT_OBJECT_0 + count;
        // Xlib may have read events from the socket into its own queue, where poll cannot see
        // them; without this check the wait could sleep on top of them.
        Display* display = context.OpenedDisplay();
        if (display && XPending(display) > 0)
            return WAIT_OBJECT_0 + count;
        for (DWORD i = 0; i < count; ++i)
            polled[i] = { fds[i], POLLIN, 0 };
        polled[count] = { context.WakeFd(), POLLIN, 0 };
        nfds_t used = count + 1;
        if (display)
            polled[used++] = { ConnectionNumber(display), POLLIN, 0 };
        int timeout = -1;
        if (milliseconds != INFINITE) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // gives 0x20, so a wait of 100 ms has 68 ms left.
            DWORD elapsed = winx::TickCount() - start;
            timeout = elapsed >= milliseconds ? 0 : static_cast<int>(milliseconds - elapsed);
        }
        int ready = poll(polled.data(), used, timeout);
        if (ready < 0) {
            // A signal only restarts the round; the remaining time is worked out again from start,
            // so interruptions do not lengthen the wait.
            if (errno == EINTR)
                continue;
            return WAIT_FAILED;
        }
        if (ready == 0)
            return WAIT_TIMEOUT;
        // The lowest ready index that can be claimed wins. A claim that fails moves on to the next
        // descriptor, and if nothing else is ready the loop polls again.
        for (DWORD i = 0; i < count; ++i) {
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) && claim(i))
                return WAIT_OBJECT_0 + i;
            if (polled[i].revents & POLLNVAL)
                return WAIT_FAILED;
        }
        if (polled[count].revents & POLLIN) {
            // Emptied before the queue is looked at, or the next poll would return at once. A wake
            // that left no message behind does not end the wait.
            context.DrainWake();
            if (context.HasMessages())
                return WAIT_OBJECT_0 + count;
        }
        if (display && (polled[count + 1].revents & POLLIN))
            return WAIT_OBJECT_0 + count;
    }
}

} // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    // Non-blocking matters: the loop in ResetEvent and the claim in MsgWaitForMultipleObjects both
    // read a counter that may be zero and must get an error instead of sleeping.
    int fd = eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return reinterpret_cast<HANDLE>(new EventObject { fd, manualReset != 0 });
}

BOOL SetEvent(HANDLE handle)
{
    if (!handle)
        return FALSE;
    uint64_t one = 1;
    // A counter that is already non-zero stays set; no error for that.
    return write(AsEvent(handle)->fd, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

BOOL ResetEvent(HANDLE handle)
{
    if (!handle)
        return FALSE;
    uint64_t count;
    // One read sets the counter back to zero; the loop ends when the next read finds nothing and
    // fails.
    while (read(AsEvent(handle)->fd, &count, sizeof count) > 0) { }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    if (!handle)
        return FALSE;
    EventObject* event = AsEvent(handle);
    close(event->fd);
    delete event;
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* events, BOOL waitAll, DWORD milliseconds, DWORD)
{
    if (waitAll || (count > 0 && !events)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<int> fds(count);
    for (DWORD i = 0; i < count; ++i) {
        if (!events[i]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        fds[i] = AsEvent(events[i])->fd;
    }
    // For an auto-reset event the read is the claim: it zeroes the counter in one step, so of
    // several threads woken by one SetEvent only one succeeds and the others go on waiting.
    return WaitForInput(count, fds.data(), milliseconds, [&](DWORD i) {
        EventObject* event = AsEvent(events[i]);
        if (event->manualReset)
            return true;
        uint64_t value;
        return read(event->fd, &value, sizeof value) > 0;
    });
}

// Nothing is read from the descriptors here, so a ready one stays ready until the caller consumes
// its data.
DWORD MsgWaitForFds(DWORD count, const int* fds, DWORD milliseconds)
{
    if (count > 0 && !fds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitForInput(count, fds, milliseconds, [](DWORD) { return true; });
}
