// Timing program for the channel endpoint. Prints, from one run:
//  - a raw UDP ping-pong between two plain sockets (round trip, and half of it
//    as the one-way reference),
//  - the one-way latency from the main client's sendto of a PKT_DATA to the
//    endpoint's OnRecv on its callback thread,
//  - the wake-ups per second of a connected, idle endpoint (context switches of
//    every thread of this process, from /proc/self/task/*/status).
// Usage: channel_latency_bench [round trips, default 20000] [idle seconds, default 10]
#include "channel/ChannelSocket.h"
#include "channel/ProcProxyManager.h"
#include "tools/mainclient/MainClientChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The requested count is divided by this and the remainder dropped: 20003 round trips become 5
// rounds of 4000.
constexpr int kRounds = 5;

// Sender and receiver read the same steady clock, so a stamp taken on one thread can be subtracted
// on another.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Percentiles {
    double dP50Us = 0;
    double dP99Us = 0;
};

// Works on its own copy, because sorting reorders it. Needs at least one sample: with none, size()
// - 1 would wrap round and index far outside the vector.
Percentiles Summarise(std::vector<int64_t> samplesNs)
{
    std::sort(samplesNs.begin(), samplesNs.end());
    const auto at = [&](double dQuantile) {
        // The rank is rounded down: with 1000 samples the 0.99 quantile is 0.99 * 999 = 989.01, so
        // index 989 is read. Dividing by 1000 turns nanoseconds into microseconds.
        return static_cast<double>(
                   samplesNs[static_cast<std::size_t>(dQuantile * static_cast<double>(samplesNs.size() - 1))])
            / 1000.0;
    };
    return { at(0.50), at(0.99) };
}

// Blocking recv on both sides, one thread each: the plain-socket reference.
std::vector<int64_t> RawPingPong(int nRoundTrips)
{
    ChannelSocket ping;
    ChannelSocket pong;
    if (!ping.Open() || !pong.Open()) {
        std::fprintf(stderr, "cannot open the raw sockets\n");
        std::exit(1);
    }
    // Blocking sockets for the reference: the plain design of a receiver thread.
    for (int fd : { ping.Fd(), pong.Fd() }) {
        const int flags = fcntl(fd, F_GETFL);
        // Clears only O_NONBLOCK and keeps the other flags; recv then sleeps in the kernel until a
        // datagram arrives instead of returning at once with EAGAIN.
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    const int nPingPort = ping.LocalPort();
    const int nPongPort = pong.LocalPort();
    // Both loops make the same number of passes, so this thread ends by itself after the last echo
    // and needs no stop signal before the join.
    std::thread echo([&] {
        uint8_t buffer[64];
        for (int i = 0; i < nRoundTrips; ++i) {
            const ssize_t n = recv(pong.Fd(), buffer, sizeof buffer, 0);
            if (n > 0)
                pong.Send("127.0.0.1", nPingPort, buffer, static_cast<std::size_t>(n));
        }
    });
    std::vector<int64_t> roundTrips;
    roundTrips.reserve(static_cast<std::size_t>(nRoundTrips));
    uint8_t datagram[44] {};
    for (int i = 0; i < nRoundTrips; ++i) {
        const int64_t nStart = NowNs();
        ping.Send("127.0.0.1", nPongPort, datagram, sizeof datagram);
        recv(ping.Fd(), datagram, sizeof datagram, 0);
        roundTrips.push_back(NowNs() - nStart);
    }
    echo.join();
    return roundTrips;
}

// Runs on the endpoint's callback thread and passes results to the measuring thread through two
// atomics. The sample vector has no lock; the order of its writes and the counter protects it.
class LatencyCallBack : public vanduProcClient::IVDPCCallBack {
public:
    int OnRecv(int32_t nType, int32_t nLength, const uint8_t* pData, int32_t, const char*, int32_t, uint16_t,
        uint16_t, int32_t) override
    {
        // Read before any branching, so the callback's own work is not counted as latency.
        const int64_t nNow = NowNs();
        if (nType == vanduProcClient::REC_CONNECTED) {
            m_connected.store(true);
            m_connected.notify_all();
        } else if (nType == vanduProcClient::REC_DATA && nLength == sizeof(int64_t)) {
            // Only payloads of exactly eight bytes count as stamps. They are copied out because
            // pData need not be aligned for an int64_t.
            int64_t nSent = 0;
            std::memcpy(&nSent, pData, sizeof nSent);
            // The sample goes in before the counter rises: a waiter that sees the new count also
            // sees the finished vector entry.
            m_samples.push_back(nNow - nSent);
            m_received.fetch_add(1);
            m_received.notify_all();
        }
        return 0;
    }

    // Returns at once if the connection was reported earlier, since wait compares the value before
    // it blocks; an early notification is not lost.
    void WaitConnected() { m_connected.wait(false); }
    void WaitReceived(int nCount)
    {
        // wait(n) ends on any change from n, so the count is read again until it reaches nCount.
        for (int n = m_received.load(); n < nCount; n = m_received.load())
            m_received.wait(n);
    }
    // Read after the last WaitReceived: the callback thread wrote them before.
    const std::vector<int64_t>& Samples() const { return m_samples; }

private:
    std::atomic<bool> m_connected { false };
    std::atomic<int> m_received { 0 };
    std::vector<int64_t> m_samples;
};

std::vector<int64_t> ChannelOneWay(int nPackets)
{
    MainClientChannel client;
    if (!client.Open(MainClientChannel::kSystemChosenPort)) {
        std::fprintf(stderr, "cannot open the main client's side\n");
        std::exit(1);
    }
    // Declared before the endpoint and therefore destroyed after it, so the endpoint's pointer to
    // it stays valid for the endpoint's whole life.
    LatencyCallBack callBack;
    CProcProxyManager endpoint;
    endpoint.Init(client.Port(), "127.0.0.1", static_cast<uint32_t>(getpid()), 0, &callBack, 0);
    callBack.WaitConnected();
    // Keeps work left over from connecting from falling into the first samples.
    std::this_thread::sleep_for(50ms);

    DatagramBuffer buffer;
    PacketFields fields;
    fields.dwType = PKT_DATA;
    int64_t nPlaceholder = 0;
    // The packet is framed once, with a zero payload of the final size. The loop then overwrites
    // just the eight bytes behind the header, so framing stays outside the timed part.
    const std::size_t nLength = WritePacket(
        buffer, fields, std::span(reinterpret_cast<const uint8_t*>(&nPlaceholder), sizeof nPlaceholder));
    std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(nLength));
    for (int i = 0; i < nPackets; ++i) {
        // Taken before the copy and the send, so a sample covers both, the kernel's delivery and
        // the endpoint's handling up to OnRecv.
        const int64_t nStamp = NowNs();
        std::memcpy(datagram.data() + kPacketHeaderSize, &nStamp, sizeof nStamp);
        client.SendRaw(datagram);
        // Keeps one packet in flight: the next is sent only after this one was received, so no
        // sample includes time queued behind another packet.
        callBack.WaitReceived(i + 1);
    }
    std::vector<int64_t> samples = callBack.Samples();
    endpoint.Release();
    return samples;
}

// Sums over the threads alive at this moment. A thread that ends takes its count with it, so the
// difference of two calls is meaningful only while the same threads exist.
uint64_t ContextSwitchesOfThisProcess()
{
    uint64_t nTotal = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // Both kinds are added: voluntary when a thread blocks, nonvoluntary when it is
            // preempted. strtoull skips the blank space after the colon.
            if (line.starts_with("voluntary_ctxt_switches:")
                || line.starts_with("nonvoluntary_ctxt_switches:"))
                nTotal += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    return nTotal;
}

// The main client runs in a child process, so that only the endpoint's
// threads (and this sleeping main thread) are counted.
double IdleWakeUpsPerSecond(int nSeconds)
{
    // One pipe brings the child's port to the parent; the other tells the child when to finish.
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0)
        std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        MainClientChannel client;
        // Port 0 reports a failed Open, and the parent gives up on reading it.
        const int nPort = client.Open(MainClientChannel::kSystemChosenPort) ? client.Port() : 0;
        [[maybe_unused]] ssize_t n = write(toParent[1], &nPort, sizeof nPort);
        char done;
        // Blocks until the parent's byte arrives, which keeps the client open through the whole
        // idle period.
        n = read(toChild[0], &done, 1);
        client.Close();
        // Leaves without running the exit handlers or flushing the stdio buffers inherited from
        // the parent, whose output could otherwise appear twice.
        _exit(0);
    }
    int nPort = 0;
    if (read(toParent[0], &nPort, sizeof nPort) != sizeof nPort || nPort == 0) {
        std::fprintf(stderr, "the main client's side did not start\n");
        std::exit(1);
    }
    LatencyCallBack callBack;
    CProcProxyManager endpoint;
    endpoint.Init(nPort, "127.0.0.1", static_cast<uint32_t>(getpid()), 0, &callBack, 0);
    callBack.WaitConnected();
    // Lets start-up activity settle before the first count, so it is not charged to the idle
    // period.
    std::this_thread::sleep_for(1500ms);
    const uint64_t nBefore = ContextSwitchesOfThisProcess();
    std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
    const uint64_t nAfter = ContextSwitchesOfThisProcess();
    // Asked before Release, so that it describes the idle period and not the shutdown.
    const bool bStillConnected = endpoint.ConnState() == CProcProxyManager::STATE_CONNECTED;
    endpoint.Release();
    [[maybe_unused]] ssize_t n = write(toChild[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    if (!bStillConnected)
        std::fprintf(stderr, "warning: the endpoint lost its peer during the idle period\n");
    // For example, 150 switches over 10 seconds give 15.0 per second, within the goal of 20.
    return static_cast<double>(nAfter - nBefore) / nSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int nCount = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int nIdleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    // The minimum of 500 leaves 100 samples for each round. atoi gives 0 for text that is not a
    // number, so such arguments end here too.
    if (nCount < 100 * kRounds || nIdleSeconds < 1) {
        std::fprintf(stderr, "usage: %s [round trips >= %d] [idle seconds >= 1]\n", argv[0], 100 * kRounds);
        return 2;
    }

    // First, before this process has any other thread to fork with.
    const double dWakeUps = IdleWakeUpsPerSecond(nIdleSeconds);

    // Alternating rounds, so that both measurements see the same machine
    // (other load, where the scheduler puts the threads).
    std::vector<int64_t> rawSamples;
    std::vector<int64_t> channelSamples;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        const std::vector<int64_t> rawRound = RawPingPong(nCount / kRounds);
        const std::vector<int64_t> channelRound = ChannelOneWay(nCount / kRounds);
        rawSamples.insert(rawSamples.end(), rawRound.begin(), rawRound.end());
        channelSamples.insert(channelSamples.end(), channelRound.begin(), channelRound.end());
    }
    const Percentiles raw = Summarise(rawSamples);
    const Percentiles channel = Summarise(channelSamples);
    const double dRawOneWay = raw.dP50Us / 2;
    // For example, a raw round trip of 20 us gives 10 us one way; a channel median of 18 us then
    // gives 1.80, within the goal of 2.00.
    const double dRatio = channel.dP50Us / dRawOneWay;

    std::printf(
        "raw UDP ping-pong, 44-byte datagrams, %zu round trips in %d rounds: RTT p50 %.1f us, p99 %.1f us; "
        "one way (RTT/2) p50 %.1f us\n",
        rawSamples.size(), kRounds, raw.dP50Us, raw.dP99Us, dRawOneWay);
    std::printf(
        "channel one way, peer sendto of PKT_DATA -> OnRecv, %zu packets in the same rounds: p50 %.1f us, "
        "p99 %.1f us\n",
        channelSamples.size(), channel.dP50Us, channel.dP99Us);
    std::printf("ratio channel p50 / raw one-way p50: %.2f (goal <= 2.00) %s\n", dRatio,
        dRatio <= 2.0 ? "ok" : "MISSED");
    std::printf(
        "channel p99: %.1f us (goal < 200) %s\n", channel.dP99Us, channel.dP99Us < 200 ? "ok" : "MISSED");
    std::printf("idle wake-ups of a connected endpoint: %.1f per second over %d s (goal <= 20) %s\n",
        dWakeUps, nIdleSeconds, dWakeUps <= 20 ? "ok" : "MISSED");
    // A missed goal changes only the printed text; the exit status is 0 once all measurements have
    // run.
    return 0;
}
