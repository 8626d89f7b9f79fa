/*
 * Runs a UDP socket for loopback traffic with a background thread that checks, answers and records
 * what arrives, while callers on other threads send and wait. A datagram goes from ReceiveLoop to
 * HandleDatagram, where it ends as a problem line, an ignored count or a stored packet that wakes
 * the waiters. The peer port is learned from an accepted PKT_CONNECT, so sends aimed at the peer
 * return -1 until one has come. m_lock guards the records; the peer port and the two switches are
 * atomics because the receiver thread uses them without that lock.
 */
#include "tools/mainclient/MainClientChannel.h"

#include "channel/PacketCheck.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr uint32_t kSessionModulus = 1000000000;

uint32_t DrawSession()
{
    // The remainder lies in 0..999999999; a draw of 4294967295, for example, becomes 294967295.
    return std::random_device {}() % kSessionModulus;
}

} // namespace

MainClientChannel::MainClientChannel()
    : m_dwSession(DrawSession())
{
}

MainClientChannel::~MainClientChannel()
{
    Close();
}

bool MainClientChannel::Open(int nPort)
{
    // Stops the receiver of an earlier Open first, since assigning to a std::thread that is still
    // joinable terminates the program.
    Close();
    bool bBound = false;
    if (nPort == kFirstFreeInRange) {
        for (int nCandidate = kRangeFirstPort; nCandidate <= kRangeLastPort && !bBound; ++nCandidate)
            bBound = m_socket.Open(nCandidate);
    } else {
        // Port 0 asks the system for a free port; the constant for this choice is -1 because 0
        // already selects the range search.
        bBound = m_socket.Open(nPort == kSystemChosenPort ? 0 : nPort);
    }
    if (!bBound || !m_wake.IsValid())
        return false;
    // Clears the signal an earlier Close may have left set, which would make the new thread return
    // at once; it has to happen before the thread starts.
    m_wake.Reset();
    m_receiver = std::thread([this] { ReceiveLoop(); });
    return true;
}

// Signals, joins and only then closes the socket, so the thread never polls a closed descriptor.
// The joinable test lets this run on a channel that was never opened or is already closed.
// Recorded packets and problems are kept.
void MainClientChannel::Close()
{
    if (m_receiver.joinable()) {
        m_wake.Signal();
        m_receiver.join();
    }
    m_socket.Close();
    m_nPeerPort.store(0);
}

int MainClientChannel::Port() const
{
    return m_socket.LocalPort();
}

int MainClientChannel::PeerPort() const
{
    return m_nPeerPort.load();
}

void MainClientChannel::SetAnswerConnects(bool bAnswer)
{
    m_bAnswerConnects.store(bAnswer);
}

void MainClientChannel::SetEchoHeartbeats(bool bEcho)
{
    m_bEchoHeartbeats.store(bEcho);
}

void MainClientChannel::SetPeerProcessId(pid_t nPid)
{
    m_peerCheck.SetProcessId(nPid);
}

int MainClientChannel::SendData(std::span<const uint8_t> payload, int32_t nTag)
{
    return SendPacket(m_nPeerPort.load(), PKT_DATA, nTag, payload);
}

int MainClientChannel::SendQuit()
{
    return SendPacket(m_nPeerPort.load(), PKT_QUIT, 0);
}

int MainClientChannel::SendConnect()
{
    return SendPacket(m_nPeerPort.load(), PKT_CONNECT, 0);
}

int MainClientChannel::SendRaw(std::span<const uint8_t> datagram)
{
    return SendRawTo(m_nPeerPort.load(), datagram);
}

int MainClientChannel::SendRawTo(int nPort, std::span<const uint8_t> datagram)
{
    if (nPort == 0)
        return -1;
    return m_socket.Send(kLoopback, nPort, datagram.data(), datagram.size());
}

// Builds the packet in a local buffer, because the receiver thread may be answering while a caller
// sends. A length of 0 from WritePacket means nothing was written and gives -1.
int MainClientChannel::SendPacket(
    int nPort, uint32_t dwType, int32_t dwValue, std::span<const uint8_t> payload)
{
    if (nPort == 0)
        return -1;
    PacketFields fields;
    fields.dwType = dwType;
    fields.dwSenderId = static_cast<uint32_t>(getpid());
    fields.dwSession = m_dwSession;
    fields.dwValue = dwValue;
    DatagramBuffer buffer;
    const std::size_t nLength = WritePacket(buffer, fields, payload);
    if (nLength == 0)
        return -1;
    return m_socket.Send(kLoopback, nPort, buffer.data(), nLength);
}

// Returns a copy made under the lock, so the caller can walk it while the receiver goes on adding
// packets.
std::vector<MainClientChannel::Packet> MainClientChannel::Packets() const
{
    std::lock_guard lock(m_lock);
    return m_packets;
}

std::vector<MainClientChannel::Packet> MainClientChannel::PacketsOfType(uint32_t dwType) const
{
    std::lock_guard lock(m_lock);
    std::vector<Packet> matching;
    for (const Packet& packet : m_packets) {
        if (packet.header.dwType == dwType)
            matching.push_back(packet);
    }
    return matching;
}

// Takes packets of one type in arrival order, with m_taken as the read position in that type's
// index. If the type sits at positions 1 and 4 and one was taken, the next call returns
// m_packets[4] at once and raises the count to 2. A time-out takes nothing.
std::optional<MainClientChannel::Packet> MainClientChannel::WaitForPacket(
    uint32_t dwType, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    // An index per type keeps the wait O(1) however many packets arrived.
    const std::vector<std::size_t>& positions = m_indexByType[dwType];
    // Both references stay valid while the wait releases the lock, since inserting into a std::map
    // does not move its other entries.
    std::size_t& nTaken = m_taken[dwType];
    if (!m_arrived.wait_for(lock, timeout, [&] { return positions.size() > nTaken; }))
        return std::nullopt;
    return m_packets[positions[nTaken++]];
}

bool MainClientChannel::WaitForConnect(std::chrono::milliseconds timeout)
{
    return WaitForCount(PKT_CONNECT, 1, timeout);
}

// Counts every recorded packet of the type, including those WaitForPacket already handed out, and
// takes none itself.
bool MainClientChannel::WaitForCount(uint32_t dwType, std::size_t nCount, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    const std::vector<std::size_t>& positions = m_indexByType[dwType];
    return m_arrived.wait_for(lock, timeout, [&] { return positions.size() >= nCount; });
}

std::vector<std::string> MainClientChannel::Problems() const
{
    std::lock_guard lock(m_lock);
    return m_problems;
}

std::size_t MainClientChannel::IgnoredCount() const
{
    std::lock_guard lock(m_lock);
    return m_nIgnored;
}

// Polls without a time-out, so an idle thread ends only when Close signals m_wake or when poll
// reports a failure.
void MainClientChannel::ReceiveLoop()
{
    pollfd waits[2] = { { m_socket.Fd(), POLLIN, 0 }, { m_wake.Fd(), POLLIN, 0 } };
    DatagramBuffer buffer;
    for (;;) {
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake descriptor is tested before anything is received, so closing wins over
        // datagrams still queued.
        if (waits[1].revents != 0 || (waits[0].revents & POLLNVAL))
            return;
        int nFromPort = 0;
        char szFromIp[kIpTextSize] {};
        buffer.fill(0);
        const int nReceived = m_socket.Receive(buffer, nFromPort, szFromIp);
        const Clock::time_point received = Clock::now();
        if (nReceived < 0)
            continue;
        HandleDatagram(
            std::span(buffer.data(), static_cast<std::size_t>(nReceived)), nFromPort, szFromIp, received);
    }
}

// Format and exchange rules come first and end in m_problems; only a well-formed packet reaches
// the source checks, whose failure just raises m_nIgnored. The peer port is stored and any answer
// sent before the packet is recorded, so a waiter woken by the first PKT_CONNECT already finds the
// port set.
void MainClientChannel::HandleDatagram(
    std::span<const uint8_t> datagram, int nFromPort, const std::string& fromIp, Clock::time_point received)
{
    const PacketVerdict verdict = CheckPacketFormat(datagram);
    const PacketHeader header = ReadPacketHeader(datagram);
    std::optional<std::string> problem;
    if (verdict != PacketVerdict::Accepted)
        problem = PacketVerdictName(verdict);
    else
        problem = BreaksExchangeRules(header, datagram.size());
    if (problem) {
        std::lock_guard lock(m_lock);
        m_problems.push_back(*problem + " (" + std::to_string(datagram.size()) + " bytes from port "
            + std::to_string(nFromPort) + ")");
        return;
    }
    const bool bFromPeer
        = IsFromPeer(header.dwType, { fromIp, nFromPort }, { kLoopback, m_nPeerPort.load() });
    if (!bFromPeer || !m_peerCheck.IsPeerPort(nFromPort)) {
        std::lock_guard lock(m_lock);
        ++m_nIgnored;
        return;
    }

    if (header.dwType == PKT_CONNECT) {
        m_nPeerPort.store(nFromPort);
        if (m_bAnswerConnects.load())
            SendPacket(nFromPort, PKT_CONNECT, 0);
    } else if (header.dwType == PKT_HEARTBEAT && m_bEchoHeartbeats.load()) {
        SendPacket(nFromPort, PKT_HEARTBEAT, header.dwValue);
    }

    Packet packet;
    packet.header = header;
    packet.payload.assign(datagram.begin() + kPacketHeaderSize, datagram.end());
    packet.nFromPort = nFromPort;
    packet.received = received;
    {
        std::lock_guard lock(m_lock);
        // The position is noted before the packet is added, while size() still equals the index
        // the packet will get.
        m_indexByType[header.dwType].push_back(m_packets.size());
        m_packets.push_back(std::move(packet));
    }
    m_arrived.notify_all();
}

// Returns the first broken rule, or nullopt. PKT_DATA must be longer than the header and the other
// types exactly as long, so a heartbeat with 4 extra bytes is reported as a control packet.
std::optional<std::string> MainClientChannel::BreaksExchangeRules(
    const PacketHeader& header, std::size_t nSize) const
{
    if (header.dwType == PKT_DATA && nSize == kPacketHeaderSize)
        return "data packet without payload";
    if (header.dwType != PKT_DATA && nSize != kPacketHeaderSize)
        return "control packet of " + std::to_string(nSize) + " bytes";
    if (header.dwReserved != 0)
        return "reserved word not 0";
    if (header.dwType == PKT_QUIT)
        return "the web process never sends PKT_QUIT";
    return std::nullopt;
}
