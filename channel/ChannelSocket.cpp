/*
 * Owns one non-blocking UDP descriptor, kept in an atomic where -1 means closed. Open publishes
 * the descriptor only once it is bound. Send and Receive load it under the lock that Close also
 * takes, so it cannot be closed, and its number reused, in the middle of a call.
 */
#include "channel/ChannelSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ChannelSocket::~ChannelSocket()
{
    Close();
}

bool ChannelSocket::Open(int nPort)
{
    Close();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return false;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    // Taken only now: Close at the top locks the same non-recursive mutex, so holding it across
    // that call would deadlock.
    std::lock_guard lock(m_lock);
    m_fd.store(fd);
    return true;
}

void ChannelSocket::Close()
{
    std::lock_guard lock(m_lock);
    // The exchange leaves -1 behind, so a second Close, or the destructor after one, finds nothing
    // to close.
    const int fd = m_fd.exchange(-1);
    if (fd < 0)
        return;
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

int ChannelSocket::LocalPort() const
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    if (getsockname(m_fd.load(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

int ChannelSocket::Send(const char* pszIp, int nPort, const void* pData, std::size_t nLength)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    // Only dotted IPv4 text parses; a host name ends here with -1, before the lock is taken.
    if (inet_pton(AF_INET, pszIp, &address.sin_addr) != 1)
        return -1;
    std::lock_guard lock(m_lock);
    const int fd = m_fd.load();
    if (fd < 0)
        return -1;
    const ssize_t sent
        = sendto(fd, pData, nLength, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int ChannelSocket::Receive(DatagramBuffer& buffer, int& nFromPort, char (&szFromIp)[kIpTextSize])
{
    sockaddr_in address {};
    socklen_t size = sizeof address;
    ssize_t received = -1;
    {
        std::lock_guard lock(m_lock);
        const int fd = m_fd.load();
        if (fd < 0)
            return -1;
        // MSG_TRUNC reports the real size, so an over-long datagram is refused
        // instead of being cut to the buffer.
        received = recvfrom(
            fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &size);
    }
    // A 12000-byte datagram reports 12000 though the buffer holds 10240, so it is refused here. On
    // this path nFromPort and szFromIp keep their old values. An empty datagram passes and returns
    // 0.
    if (received < 0 || static_cast<std::size_t>(received) > buffer.size())
        return -1;
    nFromPort = ntohs(address.sin_port);
    char text[INET_ADDRSTRLEN] {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    CopyIpText(szFromIp, text);
    return static_cast<int>(received);
}
