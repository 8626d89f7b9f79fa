#include "channel/ProcProxyThread.h"

#include "channel/ChannelSocket.h"
#include "channel/ProcProxyManager.h"
#include "channel/WakeEvent.h"
#include "common/BoundedSpin.h"
#include "common/BurstHint.h"
#include "common/Tick.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <exception>

namespace {

constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kPauseAfterFaultMs = 30;
// After the peer's data its next datagram often follows within tens of
// microseconds (the main client answers our event): the sockets are looked
// at this long before the thread sleeps, which saves the wake-up of an idle
// processor (see BoundedSpin.h). Only after data and only while it keeps
// coming that soon (see BurstHint.h), so an idle or merely connected
// endpoint never spins.
constexpr std::chrono::microseconds kWatchAfterData { 200 };
// With the callback and main threads watching as well, and the main client's
// sending and receiving threads, the socket's watch helps only where those
// have processors of their own; with fewer it takes the one the main
// client needs to send.
constexpr int kProcessorsToWatch = 4;

} // namespace

CProcProxyThread::CProcProxyThread(CProcProxyManager& endpoint, ChannelSocket& socket, WakeEvent& wake)
    : m_endpoint(endpoint)
    , m_socket(socket)
    , m_wake(wake)
{
}

CProcProxyThread::~CProcProxyThread()
{
    Stop(kStopWaitMs);
}

int CProcProxyThread::OnThreadStart()
{
    return 1;
}

void CProcProxyThread::ThreadMain()
{
    // The peer process's end handle comes first: a datagram that arrives
    // together with the news of its end is then already refused.
    pollfd waits[3]
        = { { m_endpoint.PeerEndFd(), POLLIN, 0 }, { m_socket.Fd(), POLLIN, 0 }, { m_wake.Fd(), POLLIN, 0 } };
    BurstHint burst(kWatchAfterData);
    const bool bMayWatch = UsableProcessors() >= kProcessorsToWatch;
    bool bAfterData = false;
    while (!m_endpoint.IsStopping()) {
        const auto waitStart = std::chrono::steady_clock::now();
        const std::chrono::microseconds watch
            = bAfterData && bMayWatch ? burst.Watch() : std::chrono::microseconds(0);
        // The watch looks without waiting; an error is left to the wait below.
        const bool bSeen
            = watch.count() > 0 && SpinUntil([&] { return poll(waits, 3, 0) > 0; }, watch);
        // No time-out: a datagram or Release's wake-up ends the wait, so an idle
        // endpoint costs no wake-ups and a datagram none of a polling delay.
        if (!bSeen && poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return; // the socket cannot be waited on: this endpoint receives nothing
        }
        if (bAfterData)
            burst.Waited(std::chrono::steady_clock::now() - waitStart);
        bAfterData = false;
        if (waits[0].revents != 0) {
            m_endpoint.PeerProcessEnded();
            waits[0].fd = -1; // stays readable; once is enough
        }
        if (waits[1].revents & POLLNVAL)
            return;
        if (waits[1].revents != 0)
            bAfterData = ReceiveOne();
    }
}

bool CProcProxyThread::ReceiveOne()
{
    try {
        m_buffer.fill(0);
        int nFromPort = 0;
        char szFromIp[kIpTextSize] {};
        const int nReceived = m_socket.Receive(m_buffer, nFromPort, szFromIp);
        if (nReceived < 0)
            return false;
        return m_endpoint.HandleDatagram(
            std::span(m_buffer.data(), static_cast<std::size_t>(nReceived)), nFromPort, szFromIp);
    } catch (const std::exception&) {
        // Only an allocation can fail here; the datagram is lost, the thread goes on.
        Sleep(kPauseAfterFaultMs);
        return false;
    }
}
