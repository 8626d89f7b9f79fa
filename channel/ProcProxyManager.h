// CProcProxyManager is the channel endpoint of the web process: it opens the
// loopback UDP socket, keeps the connection state to the main client (connect,
// heartbeats, loss), sends data packets, and feeds the records it receives to
// the user's callback through three threads of its own (socket, callback and
// guard thread). One object serves the whole process (getInstance).
#pragma once

#include "channel/CallbackQueue.h"
#include "channel/ChannelSocket.h"
#include "channel/IVDPC.h"
#include "channel/PacketCodec.h"
#include "channel/PeerProcessCheck.h"
#include "channel/WakeEvent.h"
#include "common/MyMutex.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class CProcProxyThread;
class CProcCallbackThread;
class CProcGuardThread;

class CProcProxyManager final : public vanduProcClient::IVDPC {
public:
    static constexpr int32_t STATE_CONNECTING = 1;
    static constexpr int32_t STATE_CONNECTED = 2;
    static constexpr int32_t STATE_LOST = 3;

    static constexpr uint32_t kDefaultConnectTimeoutMs = 5000;
    static constexpr uint32_t kMinConnectTimeoutMs = 1500;
    static constexpr uint32_t kDefaultMissLimit = 5;
    static constexpr uint32_t kDefaultHeartbeatIntervalMs = 1000; // a heartbeat once more than this has passed
    static constexpr int kSearchFirstPort = 10119; // searched downwards
    static constexpr int kSearchLastPort = 10070;

    CProcProxyManager();
    ~CProcProxyManager();
    CProcProxyManager(const CProcProxyManager&) = delete;
    CProcProxyManager& operator=(const CProcProxyManager&) = delete;

    int Init(int32_t nPeerPort, const char* pszPeerIp, uint32_t dwSelfId, int32_t nUserArg,
        vanduProcClient::IVDPCCallBack* pCallBack, int16_t wTag) override;
    int SendData(const void* pData, int32_t nLength) override;
    void Release() override;
    void SetUserData(const int32_t* pWords) override;
    void SetTimeouts(uint32_t dwConnectTimeoutMs, uint32_t dwLossMs) override;
    void SetKeepOnLoss(int32_t bKeep) override;

    // Accept a PKT_CONNECT, and afterwards any packet, only from a UDP socket
    // held by this process (0: from any local socket); once the process has
    // ended the connection counts as lost at once and nothing more is sent
    // or accepted. Set before Init. Not part of IVDPC, so the interface's
    // slots stay as they are.
    void SetPeerProcessId(pid_t nPid);
    // How long the guard thread lets pass between heartbeats (about a second;
    // tests stretch it so that only an event, never the next heartbeat, can
    // explain what they see). Set before Init.
    void SetHeartbeatIntervalMs(uint32_t dwIntervalMs) { m_dwHeartbeatIntervalMs.store(dwIntervalMs); }
    uint32_t HeartbeatIntervalMs() const { return m_dwHeartbeatIntervalMs.load(); }

    // Read-only views for diagnostics and tests.
    int LocalPort() const;
    int32_t PeerPort() const { return m_nPeerPort.load(); }
    int32_t ConnState() const { return m_nConnState.load(); }
    uint32_t ConnectTimeoutMs() const { return m_dwConnectTimeoutMs.load(); }
    uint32_t MissLimit() const { return m_nMissLimit.load(); }

private:
    friend class CProcProxyThread;
    friend class CProcCallbackThread;
    friend class CProcGuardThread;

    bool IsStopping() const { return m_lStop.load() != 0; }
    // Socket thread: checks one received datagram and acts on it; true when
    // it was the peer's data, queued for the user.
    bool HandleDatagram(std::span<const uint8_t> datagram, int nFromPort, const char* pszFromIp);
    // Socket thread: the peer process's end handle became readable.
    void PeerProcessEnded();
    int PeerEndFd() const { return m_peerCheck.EndFd(); }
    // Callback thread: hands one record to the user.
    void Deliver(const ChannelRecord& record);
    // Guard thread: the state it found (STATE_LOST for a loss just seen,
    // which it has already turned into connecting again before the
    // REC_QUIT goes out).
    int32_t CheckConnection();
    // The last heartbeat sent minus the last echo reaches the miss limit.
    bool HeartbeatsMissed() const;
    void EnterConnecting();
    int SendConnect();
    int SendHeartbeat(uint32_t dwSequence);

    void EnterConnected(int32_t nPeerPort);
    void ResetBeatCounters();
    PacketFields MakeFields(uint32_t dwType, int32_t dwValue);
    // Safe on any thread at any time, Release included: the socket object
    // lives as long as the endpoint and refuses sends once closed.
    int SendPacket(int nPort, const PacketFields& fields, std::span<const uint8_t> payload = {});
    void StopThreads();

    std::atomic<int32_t> m_nPeerPort { 0 };
    int32_t m_nUserArg = 0;
    uint32_t m_dwSelfId = 0; // under m_lock: senders on any thread read it
    // Written by Init before the threads start; senders read it under m_lock.
    char m_szPeerIp[kIpTextSize] {};
    vanduProcClient::IVDPCCallBack* m_pCallBack = nullptr;
    std::atomic<int32_t> m_lStop { 0 };
    std::atomic<uint32_t> m_dwSession { 0 };
    std::atomic<int32_t> m_nConnState { 0 };
    std::atomic<uint32_t> m_dwBeatSent { 0 };
    std::atomic<uint32_t> m_dwBeatAcked { 0 };
    std::atomic<uint32_t> m_dwStateTick { 0 };
    int32_t m_bInited = 0;
    std::atomic<int16_t> m_wTag { 0 };
    CMyMutex m_lock; // m_bKeepOnLoss, the change to STATE_LOST, m_userWords, the own id and peer address
    std::atomic<uint32_t> m_dwConnectTimeoutMs { kDefaultConnectTimeoutMs };
    std::atomic<uint32_t> m_nMissLimit { kDefaultMissLimit };
    std::atomic<uint32_t> m_dwHeartbeatIntervalMs { kDefaultHeartbeatIntervalMs };
    int32_t m_bKeepOnLoss = 0;
    std::atomic<bool> m_bPeerGone { false }; // the peer process has ended

    UserWords m_userWords {};
    CPeerProcessCheck m_peerCheck;
    // Opened by Init and closed by Release, but never deleted: a late
    // SendData from another thread then finds it closed instead of freed.
    ChannelSocket m_socket;
    std::unique_ptr<CallbackQueue> m_pQueue;
    WakeEvent m_wake; // signalled by Release so that no thread waits out a time-out
    // Signalled by the socket thread when an echo makes the connection count
    // as lost, so that the guard thread reports it now and not at its next
    // heartbeat.
    WakeEvent m_checkNow;
    std::unique_ptr<CProcProxyThread> m_pProxyThread;
    std::unique_ptr<CProcCallbackThread> m_pCallbackThread;
    std::unique_ptr<CProcGuardThread> m_pGuardThread;
};
