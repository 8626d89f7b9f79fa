// The channel's socket is its own: no other socket, whatever it asks for,
// can be bound where it could take the datagrams sent to it.
#include "channel/ChannelSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Tries to bind a second UDP socket to the port that an open ChannelSocket holds and expects the
// kernel to refuse. CanBindBeside makes one socket for a table row, applies the row's option and
// closes the socket again, so the rows do not disturb one another. The channel stays open for the
// whole table, because its bound port is what they collide with.
struct CoBindCase {
    const char* what;
    int nFamily;
    const char* pszAddress;
    int nOption; // 0 for none
};

bool CanBindBeside(const CoBindCase& c, int nPort)
{
    const int fd = socket(c.nFamily, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return false;
    const int on = 1;
    // The option has to be set before bind, since that is when the kernel compares it with the
    // sockets already on the port.
    if (c.nOption != 0)
        setsockopt(fd, SOL_SOCKET, c.nOption, &on, sizeof on);
    int nResult = -1;
    if (c.nFamily == AF_INET) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(nPort));
        inet_pton(AF_INET, c.pszAddress, &address.sin_addr);
        nResult = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        const int off = 0; // dual-stack: it would take IPv4 datagrams too
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(nPort));
        inet_pton(AF_INET6, c.pszAddress, &address.sin6_addr);
        nResult = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    close(fd);
    return nResult == 0;
}

TEST(ChannelSocket, no_other_socket_can_be_bound_to_its_port_where_it_would_receive)
{
    ChannelSocket channel;
    ASSERT_TRUE(channel.Open());
    const CoBindCase cases[] = {
        { "the same address", AF_INET, "127.0.0.1", 0 },
        { "the same address, reusing it", AF_INET, "127.0.0.1", SO_REUSEADDR },
        { "the same address, sharing the port", AF_INET, "127.0.0.1", SO_REUSEPORT },
        { "the wildcard, reusing it", AF_INET, "0.0.0.0", SO_REUSEADDR },
        { "the wildcard, sharing the port", AF_INET, "0.0.0.0", SO_REUSEPORT },
        { "the dual-stack wildcard, reusing it", AF_INET6, "::", SO_REUSEADDR },
        { "the mapped loopback, sharing the port", AF_INET6, "::ffff:127.0.0.1", SO_REUSEPORT },
    };
    for (const CoBindCase& c : cases)
        EXPECT_FALSE(CanBindBeside(c, channel.LocalPort())) << c.what;
}

} // namespace
