// CProcProxyThread is the endpoint's socket thread: it sleeps in poll() until
// a datagram arrives (or Release wakes it), takes one datagram per pass and
// hands it to the endpoint, which checks it and queues the record it makes.
// After the peer's data it first watches the socket for a moment, while the
// peer's datagrams keep coming that soon. It never calls the user.
#pragma once

#include "channel/PacketCodec.h"
#include "common/EasyThread.h"

class CProcProxyManager;
class ChannelSocket;
class WakeEvent;

class CProcProxyThread : public CEasyThread {
public:
    CProcProxyThread(CProcProxyManager& endpoint, ChannelSocket& socket, WakeEvent& wake);
    ~CProcProxyThread() override;

protected:
    int OnThreadStart() override;
    void ThreadMain() override;
    void OnThreadEnd() override { }

private:
    // True when the datagram was the peer's data.
    bool ReceiveOne();

    CProcProxyManager& m_endpoint;
    ChannelSocket& m_socket;
    WakeEvent& m_wake;
    DatagramBuffer m_buffer {};
};
