/*
 * Runs one endpoint of the loopback channel: it connects to the main client, sends packets and
 * turns what arrives into records for the user's callback. Datagrams enter at HandleDatagram,
 * which checks them, updates the connection state and queues records; Deliver later hands each one
 * to the user. CheckConnection judges loss and time-out from two heartbeat counters and a state
 * tick. State, port and counters are shared through atomic loads and stores, while the own id,
 * user words and keep flag are read and written under m_lock. Nothing can be sent before Init has
 * opened the socket and a peer has connected.
 */
#include "channel/ProcProxyManager.h"

#include "channel/PacketCheck.h"
#include "channel/ProcCallbackThread.h"
#include "channel/ProcGuardThread.h"
#include "channel/ProcProxyThread.h"
#include "common/AutoLock.h"
#include "common/Tick.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace vanduProcClient;

namespace {

constexpr uint32_t kSessionModulus = 1000000000;
constexpr uint32_t kThreadStartWaitMs = 60000;
constexpr char kDefaultPeerIp[] = "127.0.0.1";

// OnRecv always gets a readable pointer, also for records without payload.
constexpr uint8_t kNoPayload[1] = { 0 };

template<typename Thread, typename... Args>
void RestartThread(std::unique_ptr<Thread>& pThread, Args&... args)
{
    // The old thread object is destroyed before the new one is built; a plain assignment would
    // construct the new one while the old still exists.
    pThread.reset();
    pThread = std::make_unique<Thread>(args...);
    pThread->Start(false, kThreadStartWaitMs);
}

} // namespace

CProcProxyManager::CProcProxyManager() = default;

CProcProxyManager::~CProcProxyManager()
{
    Release();
}

int CProcProxyManager::Init(int32_t nPeerPort, const char* pszPeerIp, uint32_t dwSelfId, int32_t nUserArg,
    IVDPCCallBack* pCallBack, int16_t wTag)
{
    if (m_bInited == 1)
        return 1;
    // An earlier Release leaves the stop flag and the wake event set, and new threads would take
    // them for a request to end.
    m_lStop.exchange(0);
    m_wake.Reset();
    m_peerCheck.ForgetAnswers();
    m_bPeerGone.store(false);

    m_nPeerPort.store(nPeerPort);
    // Written before the callback thread starts, so Deliver can read both without a lock.
    m_nUserArg = nUserArg;
    m_pCallBack = pCallBack;
    {
        CAutoLock lock(&m_lock);
        m_dwSelfId = dwSelfId;
        CopyIpText(m_szPeerIp, (pszPeerIp && *pszPeerIp) ? pszPeerIp : kDefaultPeerIp);
    }
    // Stored before the threads start, so that no record is ever built with a stale tag.
    m_wTag.store(wTag);
    if (!pCallBack)
        return 0;

    if (!m_wake.IsValid() || !m_checkNow.IsValid() || !m_socket.Open())
        return 0;
    if (!m_pQueue)
        m_pQueue = std::make_unique<CallbackQueue>();

    RestartThread(m_pCallbackThread, *this, *m_pQueue);
    RestartThread(m_pProxyThread, *this, m_socket, m_wake);
    // Restarts the time-out clock before the guard thread runs, so its first check does not
    // measure from an old tick.
    EnterConnecting();
    m_checkNow.Reset();
    RestartThread(m_pGuardThread, *this, m_wake, m_checkNow);
    m_bInited = 1;
    return 1;
}

int CProcProxyManager::SendData(const void* pData, int32_t nLength)
{
    // Accepts 1 to 10196 bytes; the largest payload plus the 44-byte header fills a 10240-byte
    // datagram exactly.
    if (nLength < 1 || static_cast<std::size_t>(nLength) > kMaxPayloadSize
        || m_nConnState.load() != STATE_CONNECTED || m_bPeerGone.load())
        return -1;
    const PacketFields fields = MakeFields(PKT_DATA, m_wTag.load());
    return SendPacket(m_nPeerPort.load(), fields,
        std::span(static_cast<const uint8_t*>(pData), static_cast<std::size_t>(nLength)));
}

void CProcProxyManager::Release()
{
    // The flag is set before the wake-ups, so a woken thread already finds it. The callback thread
    // sleeps on the queue, hence the separate WakeWaiters.
    m_lStop.exchange(1);
    m_wake.Signal();
    if (m_pQueue)
        m_pQueue->WakeWaiters();
    // All three threads end before the socket closes and the queue goes, so
    // the guard thread never pushes into a deleted queue. Senders on other
    // threads may still be inside SendData: they find the socket closed.
    StopThreads();
    m_socket.Close();
    m_pQueue.reset();
    m_bInited = 0;
}

void CProcProxyManager::StopThreads()
{
    m_pProxyThread.reset();
    m_pCallbackThread.reset();
    m_pGuardThread.reset();
}

void CProcProxyManager::SetUserData(const int32_t* pWords)
{
    if (!pWords)
        return;
    // The lock keeps the four words together: MakeFields copies them under it and never sees half
    // an update.
    CAutoLock lock(&m_lock);
    for (std::size_t i = 0; i < kUserWordCount; ++i)
        m_userWords[i] = static_cast<uint32_t>(pWords[i]);
}

void CProcProxyManager::SetTimeouts(uint32_t dwConnectTimeoutMs, uint32_t dwLossMs)
{
    // Loss time becomes a count of unanswered heartbeats, rounded down but at least 1: 3500 ms
    // gives 3, 999 ms gives 1.
    m_dwConnectTimeoutMs.store(std::max(dwConnectTimeoutMs, kMinConnectTimeoutMs));
    m_nMissLimit.store(std::max(dwLossMs / 1000, 1u));
}

void CProcProxyManager::SetKeepOnLoss(int32_t bKeep)
{
    CAutoLock lock(&m_lock);
    m_bKeepOnLoss = bKeep;
}

void CProcProxyManager::SetPeerProcessId(pid_t nPid)
{
    m_peerCheck.SetProcessId(nPid);
}

int CProcProxyManager::LocalPort() const
{
    return m_socket.LocalPort();
}

// Returns true only when a data record was queued; refused datagrams, heartbeats and connect or
// quit notices give false.
bool CProcProxyManager::HandleDatagram(
    std::span<const uint8_t> datagram, int nFromPort, const char* pszFromIp)
{
    const UdpAddress source { pszFromIp, nFromPort };
    const UdpAddress peer { m_szPeerIp, m_nPeerPort.load() };
    // The format and address checks come first, so a malformed datagram never costs a look-up in
    // /proc.
    if (CheckReceivedPacket(datagram, source, peer) != PacketVerdict::Accepted
        || !m_peerCheck.IsPeerPort(nFromPort))
        return false;
    const PacketHeader header = ReadPacketHeader(datagram);
    if (header.dwType == PKT_HEARTBEAT) {
        m_dwBeatAcked.store(static_cast<uint32_t>(header.dwValue));
        // An echo above any number sent makes the unsigned difference huge.
        if (m_nConnState.load() == STATE_CONNECTED && HeartbeatsMissed())
            m_checkNow.Signal();
    } else if (header.dwType == PKT_CONNECT)
        EnterConnected(nFromPort);
    // For a connect packet the state is already connected here, so the user may call SendData from
    // within the notice.
    std::optional<ChannelRecord> record
        = MakeRecordForPacket(datagram, nFromPort, pszFromIp, static_cast<uint16_t>(m_wTag.load()));
    if (!record)
        return false;
    const bool bData = record->nType == REC_DATA;
    m_pQueue->Push(std::move(*record));
    return bData;
}

void CProcProxyManager::PeerProcessEnded()
{
    // Only the first call after Init logs and wakes the guard thread; repeats return here.
    if (m_bPeerGone.exchange(true))
        return;
    LOG(INFO) << "channel: the main client's process " << m_peerCheck.ProcessId()
              << " has ended; the connection counts as lost";
    m_checkNow.Signal();
}

void CProcProxyManager::Deliver(const ChannelRecord& record)
{
    const uint8_t* pData = record.data.empty() ? kNoPayload : record.data.data();
    // Init refuses a null callback before it starts any thread, so the pointer needs no check
    // here.
    m_pCallBack->OnRecv(record.nType, record.nLength, pData, record.nFromPort, record.szFromIp, m_nUserArg,
        record.wTag, record.wReserved, record.nReserved);
}

// Returns the state as found before reconnecting starts: on a loss the caller gets STATE_LOST
// although the endpoint is already connecting again.
int32_t CProcProxyManager::CheckConnection()
{
    bool bNotify = false;
    const bool bPeerGone = m_bPeerGone.load();
    if (m_nConnState.load() == STATE_CONNECTED && (HeartbeatsMissed() || bPeerGone)) {
        {
            CAutoLock lock(&m_lock);
            // A peer whose process has ended cannot be kept.
            if (!m_bKeepOnLoss || bPeerGone)
                m_nConnState.store(STATE_LOST);
        }
        // With keep-on-loss the state stays connected and a quit record is still queued; without
        // this reset the next check would report the same misses again.
        ResetBeatCounters();
        bNotify = true;
    }
    const int32_t nState = m_nConnState.load();
    // Without its process no answer can come: no need to wait for the time-out.
    if (nState != STATE_CONNECTED
        && (bPeerGone || TickElapsed(m_dwStateTick.load(), GetTickCount()) >= m_dwConnectTimeoutMs.load()))
        bNotify = true;
    // Whoever hears of the loss finds the endpoint trying again already.
    if (nState == STATE_LOST)
        EnterConnecting();
    if (bNotify)
        m_pQueue->Push(MakeQuitRecord());
    return nState;
}

bool CProcProxyManager::HeartbeatsMissed() const
{
    // With 5 sent, 2 acknowledged and a limit of 3, the difference 3 counts as loss. An
    // acknowledged 6 against 5 sent wraps to 4294967295 and counts as loss too.
    return m_dwBeatSent.load() - m_dwBeatAcked.load() >= m_nMissLimit.load();
}

void CProcProxyManager::EnterConnecting()
{
    ResetBeatCounters();
    m_dwStateTick.store(GetTickCount());
    m_nConnState.store(STATE_CONNECTING);
}

void CProcProxyManager::EnterConnected(int32_t nPeerPort)
{
    m_nPeerPort.store(nPeerPort);
    ResetBeatCounters();
    m_dwStateTick.store(GetTickCount());
    // Stored last, so a sender that sees this change to connected also finds the peer's port in
    // place.
    m_nConnState.store(STATE_CONNECTED);
}

void CProcProxyManager::ResetBeatCounters()
{
    m_dwBeatSent.store(0);
    m_dwBeatAcked.store(0);
}

int CProcProxyManager::SendConnect()
{
    // The ended peer's port may belong to anybody now.
    if (m_bPeerGone.load())
        return -1;
    // Each attempt draws a new session number from 0 to 999999999, which later packets carry until
    // the next attempt.
    m_dwSession.store(static_cast<uint32_t>(std::rand()) % kSessionModulus);
    const PacketFields fields = MakeFields(PKT_CONNECT, 0);
    if (const int32_t nPort = m_nPeerPort.load(); nPort != 0)
        return SendPacket(nPort, fields);
    int nResult = -1;
    // With no port known, the same packet goes to each port from the highest down, ending at the
    // first failed send. The peer's own connect packet then reveals its port to EnterConnected.
    for (int nPort = kSearchFirstPort; nPort >= kSearchLastPort; --nPort) {
        nResult = SendPacket(nPort, fields);
        if (nResult < 0)
            return -1;
    }
    return nResult;
}

int CProcProxyManager::SendHeartbeat(uint32_t dwSequence)
{
    const PacketFields fields = MakeFields(PKT_HEARTBEAT, static_cast<int32_t>(dwSequence));
    // Stored before sending: a fast echo of 5 while the counter still said 4 would look like a
    // loss.
    m_dwBeatSent.store(dwSequence);
    return SendPacket(m_nPeerPort.load(), fields);
}

PacketFields CProcProxyManager::MakeFields(uint32_t dwType, int32_t dwValue)
{
    PacketFields fields;
    fields.dwType = dwType;
    fields.dwSession = m_dwSession.load();
    fields.dwValue = dwValue;
    CAutoLock lock(&m_lock);
    fields.dwSenderId = m_dwSelfId;
    fields.userWords = m_userWords;
    return fields;
}

int CProcProxyManager::SendPacket(int nPort, const PacketFields& fields, std::span<const uint8_t> payload)
{
    char szPeerIp[kIpTextSize];
    {
        // The address is copied out so that the lock is not held during the send.
        CAutoLock lock(&m_lock);
        std::memcpy(szPeerIp, m_szPeerIp, sizeof szPeerIp);
    }
    DatagramBuffer buffer; // one per send: a heartbeat and a data packet never share bytes
    const std::size_t nLength = WritePacket(buffer, fields, payload);
    return m_socket.Send(szPeerIp, nPort, buffer.data(), nLength);
}
