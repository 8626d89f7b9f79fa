// Telling the peer's sockets from those of other processes.
#include "channel/PeerProcessCheck.h"
#include "channel/ChannelSocket.h"
#include "tests/channel/ForkedPeer.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A child process that runs `hold` (which opens what the child is to hold
// and returns a number for the parent) and keeps it all open until the
// object goes.
class HoldingChild {
public:
    explicit HoldingChild(const std::function<int()>& hold)
    {
        if (pipe(m_toParent) != 0 || pipe(m_toChild) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            const int nValue = hold();
            [[maybe_unused]] ssize_t n = write(m_toParent[1], &nValue, sizeof nValue);
            char done;
            n = read(m_toChild[0], &done, 1);
            _exit(0);
        }
        if (m_child < 0 || read(m_toParent[0], &m_nValue, sizeof m_nValue) != static_cast<ssize_t>(sizeof m_nValue))
            m_nValue = -1;
    }
    ~HoldingChild()
    {
        if (m_child > 0) {
            [[maybe_unused]] ssize_t n = write(m_toChild[1], "x", 1);
            waitpid(m_child, nullptr, 0);
        }
        for (int fd : { m_toParent[0], m_toParent[1], m_toChild[0], m_toChild[1] })
            if (fd >= 0)
                close(fd);
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    pid_t Pid() const { return m_child; }
    // What `hold` returned; -1 when the child could not start.
    int Value() const { return m_nValue; }

private:
    int m_toParent[2] { -1, -1 };
    int m_toChild[2] { -1, -1 };
    pid_t m_child = -1;
    int m_nValue = -1;
};

// A socket on 127.0.0.1:nPort (0: any port) that lets others bind beside it; -1 when it cannot be had.
int ReusingSocket(int nPort)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address { .sin_family = AF_INET,
        .sin_port = htons(static_cast<uint16_t>(nPort)),
        .sin_addr = { htonl(INADDR_LOOPBACK) },
        .sin_zero = {} };
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

} // namespace

TEST(PeerProcessCheck, reads_the_inodes_bound_to_a_port_from_the_socket_tables)
{
    const char* pszTable = "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   "
                           "uid  timeout inode ref pointer drops\n"
                           "  310: 0100007F:2774 00000000:0000 07 00000000:00000000 00:00000000 00000000     "
                           "0        0 41234 2 0000000000000000 0\n"
                           "  311: 00000000:2774 00000000:0000 07 00000000:00000000 00:00000000 00000000     "
                           "0        0 41235 2 0000000000000000 0\n"
                           "  312: 0100007F:2775 00000000:0000 07 00000000:00000000 00:00000000 00000000     "
                           "0        0 41236 2 0000000000000000 0\n"
                           // Other addresses with the same port cannot send from 127.0.0.1.
                           "  313: 0200007F:2774 00000000:0000 07 00000000:00000000 00:00000000 00000000     "
                           "0        0 41237 2 0000000000000000 0\n"
                           "  314: 0F02000A:2774 0100000A:0035 01 00000000:00000000 00:00000000 00000000     "
                           "0        0 41238 2 0000000000000000 0\n"
                           "garbage line\n";
    EXPECT_THAT(CPeerProcessCheck::FindSocketInodes(pszTable, 10100), ElementsAre(41234u, 41235u));
    EXPECT_THAT(CPeerProcessCheck::FindSocketInodes(pszTable, 10101), ElementsAre(41236u));
    EXPECT_THAT(CPeerProcessCheck::FindSocketInodes(pszTable, 10102), IsEmpty());
    const char* pszTable6
        = "  sl  local_address                         remote_address                        st tx_queue "
          "rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
          "  5: 00000000000000000000000000000000:2774 00000000000000000000000000000000:0000 07 "
          "00000000:00000000 00:00000000 00000000     0        0 51234 2 0000000000000000 0\n"
          "  6: 00000000000000000000000001000000:2774 00000000000000000000000000000000:0000 07 "
          "00000000:00000000 00:00000000 00000000     0        0 51235 2 0000000000000000 0\n"
          "  7: 0000000000000000FFFF00000100007F:2774 00000000000000000000000000000000:0000 07 "
          "00000000:00000000 00:00000000 00000000     0        0 51236 2 0000000000000000 0\n";
    EXPECT_THAT(CPeerProcessCheck::FindSocketInodes(pszTable6, 10100), ElementsAre(51234u, 51236u));
}

TEST(PeerProcessCheck, accepts_a_socket_of_the_process_and_anything_when_switched_off)
{
    ChannelSocket socket;
    ASSERT_TRUE(socket.Open());
    CPeerProcessCheck check;
    EXPECT_TRUE(check.IsPeerPort(socket.LocalPort())); // off
    check.SetProcessId(getpid());
    EXPECT_TRUE(check.IsPeerPort(socket.LocalPort()));
}

TEST(PeerProcessCheck, refuses_a_port_no_socket_is_bound_to)
{
    int nFreePort = 0;
    {
        ChannelSocket socket;
        ASSERT_TRUE(socket.Open());
        nFreePort = socket.LocalPort();
    }
    CPeerProcessCheck check;
    check.SetProcessId(getpid());
    EXPECT_FALSE(check.IsPeerPort(nFreePort));
}

TEST(PeerProcessCheck, refuses_a_socket_held_by_another_process)
{
    // Only the child holds this socket.
    HoldingChild child([] {
        static ChannelSocket socket;
        return socket.Open() ? socket.LocalPort() : 0;
    });
    const int nChildPort = child.Value();
    ASSERT_GT(nChildPort, 0);

    CPeerProcessCheck mine;
    mine.SetProcessId(getpid());
    EXPECT_FALSE(mine.IsPeerPort(nChildPort));
    CPeerProcessCheck childs;
    childs.SetProcessId(child.Pid());
    EXPECT_TRUE(childs.IsPeerPort(nChildPort));
}

// Regression: the answer for a port was kept for the life of the process, so
// whoever bound the port after the main client let it go was taken for it.
TEST(PeerProcessCheck, a_port_the_process_let_go_and_another_bound_is_refused_though_it_was_accepted)
{
    for (const bool bProcessEnds : { false, true }) {
        SCOPED_TRACE(bProcessEnds ? "the process ended" : "the process closed its socket and lives on");
        ForkedPeer peer;
        ASSERT_NE(peer.Port(), 0);
        CPeerProcessCheck check;
        check.SetProcessId(peer.Pid());
        ASSERT_TRUE(check.IsPeerPort(peer.Port()));
        EXPECT_TRUE(check.IsPeerPort(peer.Port())) << "asked again while nothing changed";
        EXPECT_FALSE(check.HasEnded());
        if (bProcessEnds)
            peer.Kill();
        else
            ASSERT_TRUE(peer.CloseSocket());
        ChannelSocket taker;
        ASSERT_TRUE(taker.Open(peer.Port())) << "the freed port could not be bound";
        EXPECT_FALSE(check.IsPeerPort(peer.Port()));
        EXPECT_EQ(check.HasEnded(), bProcessEnds);
        pollfd end { check.EndFd(), POLLIN, 0 };
        EXPECT_EQ(poll(&end, 1, 0) == 1, bProcessEnds) << "the end handle is readable once the process ended";
    }
}

TEST(PeerProcessCheck, a_process_that_cannot_be_read_owns_no_port_and_says_so_once)
{
    pid_t nGone = fork();
    ASSERT_GE(nGone, 0);
    if (nGone == 0)
        _exit(0);
    waitpid(nGone, nullptr, 0);
    ChannelSocket socket;
    ASSERT_TRUE(socket.Open());
    LogCapture log;
    CPeerProcessCheck check;
    check.SetProcessId(nGone);
    check.SetProcessId(nGone);
    EXPECT_FALSE(check.IsPeerPort(socket.LocalPort()));
    const std::vector<std::string> lines = log.LinesWith("will never connect");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("process " + std::to_string(nGone) + " is not running"), std::string::npos)
        << lines[0];
}

// Regression: any socket of another process with the peer's port number, on
// another local address (a connected socket on the machine's own address,
// say), made the peer's port count as someone else's, and the main client
// never got through.
TEST(PeerProcessCheck, a_socket_of_another_process_on_another_address_with_the_same_port_changes_nothing)
{
    ForkedPeer peer;
    ASSERT_NE(peer.Port(), 0);
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(peer.Port()));
    address.sin_addr.s_addr = htonl(0x7f000002); // 127.0.0.2
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    CPeerProcessCheck check;
    check.SetProcessId(peer.Pid());
    EXPECT_TRUE(check.IsPeerPort(peer.Port()));
    close(other);
}

// Regression: a refusal was kept for the life of the endpoint, so a port that
// another process used first was refused for good once the main client had
// bound it.
TEST(PeerProcessCheck, a_refused_port_is_looked_up_again_once_the_refusal_is_old_and_not_before)
{
    CPeerProcessCheck::Clock::time_point now {};
    CPeerProcessCheck check;
    check.SetClock([&now] { return now; });
    check.SetProcessId(getpid());
    ForkedPeer other;
    ASSERT_NE(other.Port(), 0);
    ASSERT_FALSE(check.IsPeerPort(other.Port()));
    other.Kill();
    ChannelSocket mine;
    ASSERT_TRUE(mine.Open(other.Port())) << "the freed port could not be bound";

    now += CPeerProcessCheck::kRefusalKeptFor - std::chrono::milliseconds(1);
    EXPECT_FALSE(check.IsPeerPort(other.Port())) << "a fresh refusal is looked up again at every datagram";
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(check.IsPeerPort(other.Port())) << "an old refusal stands";
}

// Regression: an accepted port was only checked by its descriptors, so a
// process that bound beside a main client's socket that allows it
// (SO_REUSEADDR) was never noticed, though it takes the datagrams sent there.
TEST(PeerProcessCheck, a_socket_bound_beside_an_accepted_one_is_noticed_at_the_next_look_up)
{
    const int mine = ReusingSocket(0);
    ASSERT_GE(mine, 0);
    sockaddr_in address {};
    socklen_t size = sizeof address;
    ASSERT_EQ(getsockname(mine, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int nPort = ntohs(address.sin_port);

    CPeerProcessCheck::Clock::time_point now {};
    CPeerProcessCheck check;
    check.SetClock([&now] { return now; });
    check.SetProcessId(getpid());
    ASSERT_TRUE(check.IsPeerPort(nPort));

    HoldingChild beside([nPort] { return ReusingSocket(nPort); });
    ASSERT_GE(beside.Value(), 0) << "the other process could not bind beside the socket";
    now += CPeerProcessCheck::kAcceptanceKeptFor - std::chrono::milliseconds(1);
    EXPECT_TRUE(check.IsPeerPort(nPort)) << "an acceptance is looked up again at every datagram";
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(check.IsPeerPort(nPort)) << "the socket beside it went unnoticed";
    close(mine);
}
