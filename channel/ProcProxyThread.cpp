#include "channel/ProcProxyThread.h"

#include "channel/ChannelSocket.h"
#include "channel/ProcProxyManager.h"
#include "channel/WakeEvent.h"
#include "common/Tick.h"

#include <poll.h>

#include <cerrno>
#include <exception>

namespace {

constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kPauseAfterFaultMs = 30;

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
    while (!m_endpoint.IsStopping()) {
        // No time-out: a datagram or Release's wake-up ends the wait, so an idle
        // endpoint costs no wake-ups and a datagram none of a polling delay.
        if (poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return; // the socket cannot be waited on: this endpoint receives nothing
        }
        if (waits[0].revents != 0) {
            m_endpoint.PeerProcessEnded();
            waits[0].fd = -1; // stays readable; once is enough
        }
        if (waits[1].revents & POLLNVAL)
            return;
        if (waits[1].revents != 0)
            ReceiveOne();
    }
}

void CProcProxyThread::ReceiveOne()
{
    try {
        m_buffer.fill(0);
        int nFromPort = 0;
        char szFromIp[kIpTextSize] {};
        const int nReceived = m_socket.Receive(m_buffer, nFromPort, szFromIp);
        if (nReceived < 0)
            return;
        m_endpoint.HandleDatagram(
            std::span(m_buffer.data(), static_cast<std::size_t>(nReceived)), nFromPort, szFromIp);
    } catch (const std::exception&) {
        // Only an allocation can fail here; the datagram is lost, the thread goes on.
        Sleep(kPauseAfterFaultMs);
    }
}
