// The endpoint's UDP socket on 127.0.0.1, non-blocking, with 1 MiB buffers in
// each direction. Every single send and every single receive happens under
// the socket's lock, so the user's thread, the guard thread and the socket
// thread never interleave on it. Waiting for readiness (poll on Fd()) happens
// outside the lock.
#pragma once

#include "channel/ChannelRecord.h"
#include "channel/PacketCodec.h"

#include <atomic>
#include <cstddef>
#include <mutex>

class ChannelSocket {
public:
    static constexpr int kBufferBytes = 1048576;

    ChannelSocket() = default;
    ~ChannelSocket();
    ChannelSocket(const ChannelSocket&) = delete;
    ChannelSocket& operator=(const ChannelSocket&) = delete;

    // Closes a socket held before, then creates one bound to 127.0.0.1:nPort
    // (0: the system chooses). False when creating or binding fails.
    bool Open(int nPort = 0);
    // Shuts both directions down and closes.
    void Close();
    bool IsOpen() const { return m_fd.load() >= 0; }
    int Fd() const { return m_fd.load(); }
    // The bound port in host byte order, 0 without socket.
    int LocalPort() const;

    // One datagram to pszIp:nPort; the bytes sent or -1.
    int Send(const char* pszIp, int nPort, const void* pData, std::size_t nLength);
    // One waiting datagram: its length, or -1 when none waits, the call fails
    // or the datagram is longer than the buffer (it is discarded).
    int Receive(DatagramBuffer& buffer, int& nFromPort, char (&szFromIp)[kIpTextSize]);

private:
    std::mutex m_lock;
    std::atomic<int> m_fd { -1 };
};
