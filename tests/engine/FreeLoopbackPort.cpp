/*
 * Asks the kernel for an unused loopback port through a short-lived socket; any failure yields 0.
 */
#include "tests/engine/FreeLoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // sin_port is still zero here, so bind picks a port and getsockname writes it into addr.
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    close(s);
    return bound ? ntohs(addr.sin_port) : 0;
}
