// UdpListener: a loopback UDP socket on a fixed port that collects datagrams
// for a test. Binding waits while another test holds the port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/Tick.h"

// Owns its descriptor. Copying is deleted because two destructors would close the same socket.
class UdpListener {
public:
    // May block for about 30 seconds while the port is taken. It reports failure through IsBound,
    // not by throwing, so callers check that first.
    explicit UdpListener(uint16_t wPort)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(wPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint32_t dwStart = GetTickCount();
        while (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            // The time limit is looked at only after a failed bind, so a free port is taken at
            // once.
            if (TickElapsed(dwStart, GetTickCount()) > 30000) {
                close(m_socket);
                m_socket = -1;
                return;
            }
            Sleep(50);
        }
    }
    ~UdpListener()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    bool IsBound() const { return m_socket >= 0; }

    // Returns nothing on a timeout or an error. An empty datagram gives an empty string instead,
    // so the two can be told apart.
    std::optional<std::string> Receive(int nTimeoutMs)
    {
        pollfd waiting { m_socket, POLLIN, 0 };
        if (poll(&waiting, 1, nTimeoutMs) <= 0)
            return std::nullopt;
        // A datagram longer than this is cut to 2048 bytes.
        char buffer[2048];
        const ssize_t nRead = recv(m_socket, buffer, sizeof(buffer), 0);
        if (nRead < 0)
            return std::nullopt;
        return std::string(buffer, static_cast<size_t>(nRead));
    }

private:
    int m_socket = -1;
};

// The 50-byte event report as it travels.
inline std::string EventReport(int32_t nEvent, int32_t nValue)
{
    // 30 leading bytes plus five 4-byte integers make 50.
    std::string expected(30, '\0');
    expected[0] = 6;
    expected[1] = 100;
    expected[2] = 50;
    // Each integer goes out low byte first: 1500 = 0x5DC becomes DC 05 00 00. The cast to unsigned
    // lets negative values shift as plain bits.
    for (int32_t value : { 20, nEvent, nValue, 277, 0 }) {
        for (int nByte = 0; nByte < 4; ++nByte)
            expected += static_cast<char>(static_cast<uint32_t>(value) >> (8 * nByte));
    }
    return expected;
}
