/*
 * Sends telemetry datagrams over one UDP socket. Send does nothing until Enable was called; the
 * first enabled Send calls Open, which makes the socket and resolves the host, and later ones
 * reuse both. Enable, Disable and Send each hold the mutex throughout, so Disable cannot close the
 * socket in the middle of a send. A failed Open is kept as state, a negative socket or a missing
 * address, and turns later sends into no-ops.
 */
#include "shell/TelemetryChannel.h"

#include "common/StringTools.h"
#include "shell/Telemetry.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int SOCKET_BUFFER_BYTES = 1048576;
constexpr size_t HEADER_BYTES = 30;

} // namespace

CTelemetryChannel& CTelemetryChannel::GetInstance()
{
    static CTelemetryChannel channel;
    return channel;
}

void CTelemetryChannel::Enable()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnabled = true;
}

void CTelemetryChannel::Disable()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnabled = false;
    if (m_socket >= 0)
        close(m_socket);
    // The -1 keeps a second Disable from closing a descriptor number that may by then belong to
    // something else.
    m_socket = -1;
}

void CTelemetryChannel::Open()
{
    // Set first, so a failure further down is not tried again on every report. The caller holds
    // m_lock.
    m_bOpened = true;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));
    setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(StatisticsHost().c_str(), nullptr, &hints, &pResult) != 0 || !pResult)
        return;
    const auto* pIpv4 = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
    const auto* pBytes = reinterpret_cast<const unsigned char*>(&pIpv4->sin_addr);
    char text[16];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
    // An all-zero result counts as no address, and nothing is sent.
    if (std::strcmp(text, "0.0.0.0") != 0) {
        m_address.sin_family = AF_INET;
        m_address.sin_port = htons(TELEMETRY_PORT);
        m_address.sin_addr = pIpv4->sin_addr;
        m_bHasAddress = true;
    }
    freeaddrinfo(pResult);
}

void CTelemetryChannel::Send(int nSubKind, const void* pBody, int nLength)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bEnabled)
        return;
    if (!m_bOpened)
        Open();
    // The datagram has room for 994 body bytes; a longer body is not sent
    // rather than written past the buffer.
    if (nLength > static_cast<int>(MAX_BODY))
        return;
    unsigned char buffer[1024] = {};
    buffer[0] = 6;
    buffer[1] = static_cast<unsigned char>(nSubKind & 0xFF);
    size_t nDatagram = 0;
    if (nLength > 0 && pBody) {
        nDatagram = HEADER_BYTES + static_cast<size_t>(nLength);
        // Total length, low byte first: a 20-byte body makes 50, stored as 50 and 0; the largest
        // body, 994, makes 1024, stored as 0 and 4. Bytes 4 to 29 stay zero.
        buffer[2] = static_cast<unsigned char>(nDatagram & 0xFF);
        buffer[3] = static_cast<unsigned char>(nDatagram >> 8);
        std::memcpy(buffer + HEADER_BYTES, pBody, static_cast<size_t>(nLength));
    }
    if (m_socket < 0 || !m_bHasAddress)
        return;
    sendto(m_socket, buffer, nDatagram, MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*>(&m_address), sizeof(m_address));
}
