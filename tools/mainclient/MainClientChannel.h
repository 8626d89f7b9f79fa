// MainClientChannel is the main client's side of the loopback channel, for the
// tests and for the main-client stand-in: it binds 127.0.0.1, answers the web
// process's PKT_CONNECT with a PKT_CONNECT from its own port, echoes its
// heartbeats (or not, to play a hung client), sends data and quit packets, and
// records every accepted packet with the time it arrived. Incoming datagrams
// pass the same checks the web process applies; anything malformed that
// reaches it is kept in Problems(), so a test can insist there is none.
#pragma once

#include "channel/ChannelSocket.h"
#include "channel/PacketCodec.h"
#include "channel/PacketHeader.h"
#include "channel/PeerProcessCheck.h"
#include "channel/WakeEvent.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class MainClientChannel {
public:
    using Clock = std::chrono::steady_clock;

    // Port choices for Open besides a fixed port.
    static constexpr int kFirstFreeInRange = 0; // the first free port of 10070..10119
    static constexpr int kSystemChosenPort = -1; // outside the range the web process searches
    static constexpr int kRangeFirstPort = 10070;
    static constexpr int kRangeLastPort = 10119;

    struct Packet {
        PacketHeader header {};
        std::vector<uint8_t> payload;
        int nFromPort = 0;
        Clock::time_point received; // when the receive call returned it, before any checks
    };

    MainClientChannel();
    ~MainClientChannel();
    MainClientChannel(const MainClientChannel&) = delete;
    MainClientChannel& operator=(const MainClientChannel&) = delete;

    // Binds and starts answering. False when no port could be bound.
    bool Open(int nPort = kFirstFreeInRange);
    void Close();
    int Port() const;
    // The web process's port: the source of the last PKT_CONNECT taken, 0 before.
    int PeerPort() const;

    // Behaviour, changeable at any time.
    void SetAnswerConnects(bool bAnswer);
    void SetEchoHeartbeats(bool bEcho);
    // Take packets only from UDP sockets held by this process (0: any).
    void SetPeerProcessId(pid_t nPid);

    // Sending to the web process's port; the bytes sent or -1 (no peer yet).
    int SendData(std::span<const uint8_t> payload, int32_t nTag = 0);
    int SendQuit();
    int SendConnect();
    // Bytes exactly as given, to the peer port or to nPort.
    int SendRaw(std::span<const uint8_t> datagram);
    int SendRawTo(int nPort, std::span<const uint8_t> datagram);

    // Every accepted packet so far, oldest first; or those of one type.
    std::vector<Packet> Packets() const;
    std::vector<Packet> PacketsOfType(uint32_t dwType) const;
    // The next packet of the type not yet taken by this call, waiting for it.
    std::optional<Packet> WaitForPacket(uint32_t dwType, std::chrono::milliseconds timeout);
    std::optional<Packet> WaitForData(std::chrono::milliseconds timeout)
    {
        return WaitForPacket(PKT_DATA, timeout);
    }
    // Waits until the web process's PKT_CONNECT has been taken (answered when answering is on).
    bool WaitForConnect(std::chrono::milliseconds timeout);
    // Waits until nCount packets of the type have arrived in all.
    bool WaitForCount(uint32_t dwType, std::size_t nCount, std::chrono::milliseconds timeout);

    // Malformed datagrams and packets breaking the exchange rules, one line each.
    std::vector<std::string> Problems() const;
    // Well-formed datagrams dropped because they came from another socket.
    std::size_t IgnoredCount() const;

private:
    void ReceiveLoop();
    void HandleDatagram(std::span<const uint8_t> datagram, int nFromPort, const std::string& fromIp,
        Clock::time_point received);
    std::optional<std::string> BreaksExchangeRules(const PacketHeader& header, std::size_t nSize) const;
    int SendPacket(int nPort, uint32_t dwType, int32_t dwValue, std::span<const uint8_t> payload = {});

    ChannelSocket m_socket;
    WakeEvent m_wake;
    std::thread m_receiver;
    CPeerProcessCheck m_peerCheck;
    std::atomic<bool> m_bAnswerConnects { true };
    std::atomic<bool> m_bEchoHeartbeats { true };
    std::atomic<int> m_nPeerPort { 0 };
    const uint32_t m_dwSession;

    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Packet> m_packets;
    std::map<uint32_t, std::vector<std::size_t>> m_indexByType; // per type: positions in m_packets
    std::map<uint32_t, std::size_t> m_taken; // per type: how many WaitForPacket handed out
    std::vector<std::string> m_problems;
    std::size_t m_nIgnored = 0;
};
