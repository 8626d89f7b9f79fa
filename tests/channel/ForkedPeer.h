// A second process that holds one UDP socket on the loopback, for tests of
// the peer-process check: it tells its port, answers like a main client
// (a PKT_CONNECT for each PKT_CONNECT, each heartbeat echoed) and, when told,
// closes its socket while it lives on, or is killed. The child uses only
// plain calls after fork, as the test program has threads.
#pragma once

#include "channel/ChannelSocket.h"
#include "tests/channel/TestPackets.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class ForkedPeer {
public:
    ForkedPeer()
    {
        const std::vector<uint8_t> connect = MakeDatagram(PKT_CONNECT);
        if (pipe(m_toParent) != 0 || pipe(m_toChild) != 0)
            return;
        m_child = fork();
        if (m_child == 0)
            RunChild(connect);
        close(m_toParent[1]);
        close(m_toChild[0]);
        if (m_child < 0
            || read(m_toParent[0], &m_nPort, sizeof m_nPort) != static_cast<ssize_t>(sizeof m_nPort))
            m_nPort = 0;
    }
    ~ForkedPeer()
    {
        Kill();
        close(m_toParent[0]);
        close(m_toChild[1]);
    }
    ForkedPeer(const ForkedPeer&) = delete;
    ForkedPeer& operator=(const ForkedPeer&) = delete;

    pid_t Pid() const { return m_child; }
    // The child's port, 0 when it could not start.
    int Port() const { return m_nPort; }

    // The child closes its socket and lives on; returns once it has.
    bool CloseSocket()
    {
        char done = 0;
        return write(m_toChild[1], "c", 1) == 1 && read(m_toParent[0], &done, 1) == 1;
    }
    // Kills the child and reaps it: its port is free once this returns.
    void Kill()
    {
        if (m_child <= 0)
            return;
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    [[noreturn]] void RunChild(const std::vector<uint8_t>& connect)
    {
        ChannelSocket socket;
        int nPort = socket.Open() ? socket.LocalPort() : 0;
        [[maybe_unused]] ssize_t n = write(m_toParent[1], &nPort, sizeof nPort);
        DatagramBuffer buffer {};
        for (;;) {
            // A closed socket's descriptor is -1, which poll leaves out.
            pollfd waits[2] = { { socket.Fd(), POLLIN, 0 }, { m_toChild[0], POLLIN, 0 } };
            if (poll(waits, 2, -1) < 0)
                continue;
            if (waits[1].revents != 0) {
                char command = 0;
                if (read(m_toChild[0], &command, 1) != 1)
                    _exit(0);
                socket.Close();
                n = write(m_toParent[1], "k", 1);
                continue;
            }
            if (waits[0].revents == 0)
                continue;
            int nFrom = 0;
            char szFrom[kIpTextSize] {};
            const int nReceived = socket.Receive(buffer, nFrom, szFrom);
            if (nReceived < static_cast<int>(kPacketHeaderSize))
                continue;
            const uint32_t dwType = ReadPacketHeader(std::span(buffer.data(), kPacketHeaderSize)).dwType;
            if (dwType == PKT_CONNECT)
                socket.Send("127.0.0.1", nFrom, connect.data(), connect.size());
            else if (dwType == PKT_HEARTBEAT)
                socket.Send("127.0.0.1", nFrom, buffer.data(), static_cast<size_t>(nReceived));
        }
    }

    int m_toParent[2] { -1, -1 };
    int m_toChild[2] { -1, -1 };
    pid_t m_child = -1;
    int m_nPort = 0;
};
