// The endpoint over real loopback sockets, with MainClientChannel as the main client.
#include "channel/ChannelSocket.h"
#include "channel/ProcProxyManager.h"
#include "tests/channel/ForkedPeer.h"
#include "tests/channel/RecordingCallBack.h"
#include "tests/channel/TestPackets.h"
#include "tools/mainclient/MainClientChannel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <numeric>
#include <thread>

using namespace std::chrono_literals;
using namespace vanduProcClient;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a CProcProxyManager over real UDP sockets and checks both the records it hands to its
// callback and the packets it sends. The Endpoint fixture pairs it with a MainClientChannel, whose
// answers to connects and heartbeats can be switched off to play a silent peer. Client packets
// come out as records in RecordingCallBack; endpoint packets are read back from the client. Tests
// set time-outs, heartbeat interval and peer process before Open or Connect, since those start the
// endpoint through Init.
constexpr uint32_t kSelfId = 4242;
constexpr int32_t kUserArg = 7;
// These words are expected back in dwUserData of connect, data and heartbeat packets. The non-zero
// first word tells them from a header left at zero.
const int32_t kUserWords[4] = { 9001, 0, 0, 0 };

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Gives a counting pattern that wraps after 255, so in Bytes(300) the byte at index 256 is 0
// again. A shifted or shortened payload then compares unequal.
std::vector<uint8_t> Bytes(std::size_t nLength, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(nLength);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

} // namespace

class Endpoint : public testing::Test {
protected:
    // A port chosen by the system keeps tests that run side by side from colliding.
    void SetUp() override { ASSERT_TRUE(client.Open(MainClientChannel::kSystemChosenPort)); }

    void TearDown() override
    {
        // Release comes first so that the endpoint has finished sending when the client's list of
        // problems is read. The check applies to each test that uses this fixture.
        endpoint.Release();
        EXPECT_THAT(client.Problems(), IsEmpty()) << "the endpoint sent malformed packets";
    }

    // A failed ASSERT leaves just this method and not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The same holds for Connect and ExpectMarkerDelivered.
    void Open(int nPort)
    {
        // Set before Init because the first connect packet already carries these words.
        endpoint.SetUserData(kUserWords);
        ASSERT_EQ(endpoint.Init(nPort, "127.0.0.1", kSelfId, kUserArg, &callBack, 0), 1);
    }

    void Connect()
    {
        ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
        ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s)) << "no REC_CONNECTED";
    }

    // Sends a data packet from the client and waits until it was delivered,
    // so that everything the client sent before it has been handled.
    void ExpectMarkerDelivered(uint8_t marker)
    {
        // Records are delivered in arrival order, so data that should have been dropped would turn
        // up before the marker and fail the comparison below.
        ASSERT_GT(client.SendData(std::vector<uint8_t> { marker, marker }), 0);
        const std::optional<RecordingCallBack::Record> record = callBack.WaitFor(REC_DATA, 3s);
        ASSERT_TRUE(record) << "marker " << int(marker) << " not delivered";
        EXPECT_THAT(record->data, ElementsAre(marker, marker)) << "something before the marker was delivered";
    }

    MainClientChannel client;
    RecordingCallBack callBack;
    CProcProxyManager endpoint; // declared last: released before the callback and the client go
};

TEST_F(Endpoint, connects_to_a_main_client_on_a_known_port_and_reports_it_as_an_empty_record)
{
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    const std::optional<RecordingCallBack::Record> connected = callBack.WaitFor(REC_CONNECTED, 3s);
    ASSERT_TRUE(connected);
    // The notice describes a change of state, not a datagram, so length, source port and source
    // address stay empty. The peer's port is available from PeerPort instead.
    EXPECT_EQ(connected->nLength, 0);
    EXPECT_EQ(connected->nFromPort, 0);
    EXPECT_EQ(connected->fromIp, "");
    EXPECT_EQ(connected->nUserArg, kUserArg);
    EXPECT_EQ(connected->wTag, 0);
    EXPECT_EQ(connected->wReserved, 0);
    EXPECT_EQ(connected->nReserved, 0);
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
    EXPECT_EQ(endpoint.PeerPort(), client.Port());

    const std::optional<MainClientChannel::Packet> connect = client.WaitForPacket(PKT_CONNECT, 1s);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->header.dwSenderId, kSelfId);
    EXPECT_EQ(connect->header.dwValue, 0);
    // The session number differs from one attempt to the next, so the test can check its range but
    // not a fixed value.
    EXPECT_LT(connect->header.dwSession, 1000000000u);
    EXPECT_THAT(connect->header.dwUserData, ElementsAre(9001u, 0u, 0u, 0u));
    EXPECT_EQ(connect->nFromPort, endpoint.LocalPort());
}

TEST_F(Endpoint, finds_a_main_client_in_the_port_range_when_no_port_is_given)
{
    // Only this test program's own sockets count, so that endpoints and
    // clients of tests running beside this one never pair with these.
    MainClientChannel inRange;
    // The restriction is needed on both sides: here the client ignores foreign endpoints, and
    // below the endpoint ignores foreign clients.
    inRange.SetPeerProcessId(getpid());
    ASSERT_TRUE(inRange.Open(MainClientChannel::kFirstFreeInRange));
    ASSERT_GE(inRange.Port(), 10070);
    ASSERT_LE(inRange.Port(), 10119);
    endpoint.SetPeerProcessId(getpid());
    // Port 0 makes the endpoint search the range. Any other value in these tests names the
    // client's port directly.
    ASSERT_NO_FATAL_FAILURE(Open(0));
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));
    // The fixture's own client belongs to this process too, so the port number is what shows that
    // the search found the right one.
    EXPECT_EQ(endpoint.PeerPort(), inRange.Port());
    // TearDown looks at the fixture's client alone, so this second client has to be checked here.
    EXPECT_THAT(inRange.Problems(), IsEmpty());
}

TEST_F(Endpoint, carries_data_both_ways_with_the_source_of_each_datagram)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::vector<uint8_t> outgoing = Bytes(300);
    // The return value counts the whole datagram: 300 bytes of payload and a 44-byte header make
    // 344.
    EXPECT_EQ(endpoint.SendData(outgoing.data(), 300), 344);
    const std::optional<MainClientChannel::Packet> sent = client.WaitForData(2s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->payload, outgoing);
    // For data packets this field carries the tag given to Init, which Open sets to 0.
    EXPECT_EQ(sent->header.dwValue, 0);
    EXPECT_EQ(sent->header.dwSenderId, kSelfId);
    EXPECT_THAT(sent->header.dwUserData, ElementsAre(9001u, 0u, 0u, 0u));

    // This is the largest payload: 10196 bytes and the 44-byte header make 10240. Starting at 3
    // gives a pattern different from the outgoing one.
    const std::vector<uint8_t> incoming = Bytes(kMaxPayloadSize, 3);
    ASSERT_EQ(client.SendData(incoming), 10240);
    const std::optional<RecordingCallBack::Record> received = callBack.WaitFor(REC_DATA, 2s);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->nLength, static_cast<int32_t>(kMaxPayloadSize));
    EXPECT_EQ(received->data, incoming);
    EXPECT_EQ(received->nFromPort, client.Port());
    EXPECT_EQ(received->fromIp, "127.0.0.1");
    EXPECT_EQ(received->nUserArg, kUserArg);

    // The endpoint accepts a data packet that is just a header, although MainClientChannel reports
    // such a packet as a problem when it receives one.
    ASSERT_EQ(client.SendRaw(MakeDatagram(PKT_DATA)), 44);
    const std::optional<RecordingCallBack::Record> empty = callBack.WaitFor(REC_DATA, 2s);
    ASSERT_TRUE(empty) << "a 44-byte data packet is delivered";
    EXPECT_EQ(empty->nLength, 0);
}

TEST_F(Endpoint, send_data_refuses_an_unconnected_endpoint_and_payloads_that_are_empty_or_too_long)
{
    // With automatic answers off the endpoint stays in its connecting state until the test answers
    // by hand, which makes the refusal before the connection testable.
    client.SetAnswerConnects(false);
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    const std::vector<uint8_t> payload = Bytes(kMaxPayloadSize + 1);
    EXPECT_EQ(endpoint.SendData(payload.data(), 10), -1) << "before the peer answered";
    // The client was not told the endpoint's port. It has to receive a connect packet before it
    // can reply to one.
    ASSERT_TRUE(client.WaitForConnect(2s));
    client.SendConnect();
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s));
    EXPECT_EQ(endpoint.SendData(payload.data(), 0), -1);
    EXPECT_EQ(endpoint.SendData(payload.data(), -5), -1);
    // One byte over the limit, 10197 against 10196. The buffer really is that long, so the refusal
    // comes from the length alone.
    EXPECT_EQ(endpoint.SendData(payload.data(), 10197), -1);
    EXPECT_EQ(endpoint.SendData(payload.data(), 10196), 10240);
    ASSERT_TRUE(client.WaitForData(2s));
    // Leaves time for a packet from one of the refused calls to arrive. The count of one then
    // shows that those calls sent nothing.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(client.PacketsOfType(PKT_DATA).size(), 1u);
}

TEST_F(Endpoint, sends_a_heartbeat_about_once_a_second_counting_from_zero)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(client.WaitForCount(PKT_HEARTBEAT, 3, 5s));
    const std::vector<MainClientChannel::Packet> beats = client.PacketsOfType(PKT_HEARTBEAT);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(beats[i].header.dwValue, static_cast<int32_t>(i));
        EXPECT_EQ(beats[i].header.dwLength, 44u);
        EXPECT_THAT(beats[i].header.dwUserData, ElementsAre(9001u, 0u, 0u, 0u));
    }
    // Just the lower limit is checked, because a busy machine can delay a heartbeat but should not
    // make it early. The 0.9 allows for uneven delivery of the packets.
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GT(SecondsBetween(beats[i - 1].received, beats[i].received), 0.9) << "not before a second passed";
    EXPECT_EQ(callBack.Count(REC_QUIT), 0u) << "echoed heartbeats keep the connection";
}

TEST_F(Endpoint, a_peer_that_stops_echoing_gets_exactly_one_quit_after_five_unanswered_heartbeats)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(client.WaitForCount(PKT_HEARTBEAT, 2, 4s));
    // A hung client: no echo, and no answer to the connect attempts after the loss.
    client.SetEchoHeartbeats(false);
    client.SetAnswerConnects(false);
    const MainClientChannel::Packet lastEchoed = client.PacketsOfType(PKT_HEARTBEAT).back();
    const std::optional<RecordingCallBack::Record> quit = callBack.WaitFor(REC_QUIT, 20s);
    ASSERT_TRUE(quit);
    // Five intervals of one second are due before the loss; 4.8 leaves some room for timing
    // differences.
    EXPECT_GT(SecondsBetween(lastEchoed.received, quit->when), 4.8) << "not before five heartbeats were due";
    // After the loss the endpoint only tries to connect: the last heartbeat
    // it sent is the fifth one that went unanswered.
    const uint32_t dwLast = static_cast<uint32_t>(lastEchoed.header.dwValue) + CProcProxyManager::kDefaultMissLimit;
    // Counting starts at 0, so heartbeat n is packet n + 1. If the last echoed one was 1, the
    // limit of 5 gives 6 as the last number, and seven packets are awaited.
    ASSERT_TRUE(client.WaitForCount(PKT_HEARTBEAT, dwLast + 1, 5s));
    // Longer than the one-second interval, so a heartbeat sent after the loss would have arrived
    // and changed the last number.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(client.PacketsOfType(PKT_HEARTBEAT).back().header.dwValue, static_cast<int32_t>(dwLast));
    EXPECT_EQ(callBack.Count(REC_QUIT), 1u);
}

TEST_F(Endpoint, an_echo_above_any_heartbeat_sent_is_a_loss_at_once_not_at_the_next_heartbeat)
{
    // The loss used to wait for the next heartbeat's pass: with none due
    // for an hour, only the echo itself can bring the quit.
    endpoint.SetHeartbeatIntervalMs(3600 * 1000);
    client.SetAnswerConnects(false); // no reconnection after the loss
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    ASSERT_TRUE(client.WaitForConnect(2s));
    ASSERT_GT(client.SendConnect(), 0);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s));
    // The value 100 is higher than anything the endpoint can have sent, since the first heartbeat
    // is an hour away.
    ASSERT_EQ(client.SendRaw(MakeDatagram(PKT_HEARTBEAT, {}, 100)), 44);
    ASSERT_TRUE(callBack.WaitFor(REC_QUIT, 20s)) << "the loss was not reported";
    // A count of zero proves that the echo itself caused the loss and not a regular heartbeat
    // pass.
    EXPECT_EQ(client.PacketsOfType(PKT_HEARTBEAT).size(), 0u) << "a heartbeat pass came first";
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTING) << "lost, and connecting again";
}

TEST_F(Endpoint, with_keep_on_loss_a_silent_peer_gets_a_quit_after_each_further_unanswered_heartbeat)
{
    endpoint.SetKeepOnLoss(1);
    // The loss time is turned into whole heartbeats: 2000 / 1000 = 2. The connect time-out is set
    // to its lower limit and plays no part once connected.
    endpoint.SetTimeouts(1500, 2000); // miss limit 2
    client.SetEchoHeartbeats(false);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(callBack.WaitForCount(REC_QUIT, 3, 20s));
    const std::vector<RecordingCallBack::Record> quits = callBack.RecordsOfType(REC_QUIT);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GT(SecondsBetween(quits[i - 1].when, quits[i].when), 0.9) << "one quit a heartbeat, no more";
    // Keeping the connection means that the quits are mere notices: the state stays connected, and
    // the single REC_CONNECTED is the one from the start.
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
    EXPECT_EQ(callBack.Count(REC_CONNECTED), 1u) << "no reconnection while keeping the connection";
}

TEST_F(Endpoint, without_an_answer_the_first_quit_comes_5_seconds_after_init_and_then_at_each_check)
{
    client.SetAnswerConnects(false);
    // The clock is read before Init, so the measured time can come out slightly long but not
    // short.
    const Clock::time_point opened = Clock::now();
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    ASSERT_TRUE(callBack.WaitForCount(REC_QUIT, 2, 20s));
    const std::vector<RecordingCallBack::Record> quits = callBack.RecordsOfType(REC_QUIT);
    EXPECT_GT(SecondsBetween(opened, quits[0].when), 4.95);
    // Checks are about 0.61 s apart, so a gap above 0.45 s rules out two quits from the same
    // check.
    EXPECT_GT(SecondsBetween(quits[0].when, quits[1].when), 0.45) << "one quit a check, no more";
    // A check about every 0.61 s: eight attempts or more fit in the 5 s.
    const std::vector<MainClientChannel::Packet> connects = client.PacketsOfType(PKT_CONNECT);
    ASSERT_GE(connects.size(), 8u);
    EXPECT_GT(SecondsBetween(connects[0].received, connects[1].received), 0.45);
    EXPECT_NE(connects[0].header.dwSession, connects[1].header.dwSession)
        << "a new session number per attempt";
}

// The first pair is what SetTimeouts is given, the second what the endpoint must report. The loss
// time comes back as a number of heartbeats, not as milliseconds.
struct TimeoutCase {
    uint32_t dwConnectMs;
    uint32_t dwLossMs;
    uint32_t dwExpectedConnectMs;
    uint32_t dwExpectedMissLimit;
};

// GoogleTest finds this function through the type's namespace, so it has to stay beside
// TimeoutCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TimeoutCase& timeouts, std::ostream* pOut)
{
    *pOut << timeouts.dwConnectMs << "/" << timeouts.dwLossMs;
}

class EndpointTimeouts : public testing::TestWithParam<TimeoutCase> { };

TEST_P(EndpointTimeouts, are_clamped_to_at_least_1500_ms_and_one_missed_heartbeat)
{
    CProcProxyManager endpoint;
    // The defaults are checked on a fresh object before they are changed; no Init is needed to
    // read or set them.
    EXPECT_EQ(endpoint.ConnectTimeoutMs(), 5000u);
    EXPECT_EQ(endpoint.MissLimit(), 5u);
    endpoint.SetTimeouts(GetParam().dwConnectMs, GetParam().dwLossMs);
    EXPECT_EQ(endpoint.ConnectTimeoutMs(), GetParam().dwExpectedConnectMs);
    EXPECT_EQ(endpoint.MissLimit(), GetParam().dwExpectedMissLimit);
}

// In the first case 1000 is raised to 1500, and 2500 / 1000 gives 2 with the rest cut off. In the
// second, 999 / 1000 would give 0 and is raised to 1. The last shows the top of the range:
// 0xFFFFFFFF stays as it is for connecting and gives 4294967 heartbeats.
INSTANTIATE_TEST_SUITE_P(Channel, EndpointTimeouts,
    testing::Values(TimeoutCase { 1000, 2500, 1500, 2 }, TimeoutCase { 6000, 999, 6000, 1 },
        TimeoutCase { 0, 0, 1500, 1 }, TimeoutCase { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 4294967 }));

TEST_F(Endpoint, a_clamped_connect_timeout_gives_the_first_quit_after_1500_ms)
{
    // The 1000 is below the minimum and becomes 1500, so the quit must not come before that.
    endpoint.SetTimeouts(1000, 5000);
    client.SetAnswerConnects(false);
    const Clock::time_point opened = Clock::now();
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    const std::optional<RecordingCallBack::Record> quit = callBack.WaitFor(REC_QUIT, 20s);
    ASSERT_TRUE(quit);
    EXPECT_GT(SecondsBetween(opened, quit->when), 1.45);
    // Counted in the endpoint's own checks, 0.61 s apart: the time-out took
    // three or four of them, where the 5 s asked for would have taken nine.
    EXPECT_LE(client.PacketsOfType(PKT_CONNECT).size(), 5u) << "the time-out was not clamped to 1500 ms";
}

TEST_F(Endpoint, reconnects_after_a_loss_and_carries_data_again)
{
    endpoint.SetTimeouts(1500, 1000); // miss limit 1
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Connect answers stay on, unlike in the tests with a hung client, so the endpoint can find
    // its way back after the loss.
    client.SetEchoHeartbeats(false);
    ASSERT_TRUE(callBack.WaitFor(REC_QUIT, 5s)) << "loss not reported";
    // With a limit of one heartbeat the new connection would soon be lost again if the echoes
    // stayed off.
    client.SetEchoHeartbeats(true);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s)) << "no new connection";
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
    const std::vector<uint8_t> payload = Bytes(16);
    // 16 bytes of payload and the 44-byte header. The marker below then checks the opposite
    // direction.
    EXPECT_EQ(endpoint.SendData(payload.data(), 16), 60);
    ASSERT_TRUE(client.WaitForData(2s));
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(5));
}

TEST_F(Endpoint, a_connect_from_the_peer_while_connected_is_reported_again)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_GT(client.SendConnect(), 0);
    // Connect already waited for the first notice, so this wait is for a second one. The state
    // stays connected throughout, which means that a repeated connect is not treated as a loss.
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s));
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
}

TEST_F(Endpoint, a_quit_from_the_peer_is_handed_on_and_the_connection_stays)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The callback sees the same record type as for a loss, so the record alone does not tell
    // whether the connection still stands; ConnState does.
    ASSERT_GT(client.SendQuit(), 0);
    const std::optional<RecordingCallBack::Record> quit = callBack.WaitFor(REC_QUIT, 2s);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->nLength, 0);
    EXPECT_EQ(quit->nFromPort, 0);
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
}

TEST_F(Endpoint, init_twice_returns_1_and_keeps_the_first_peer)
{
    MainClientChannel second;
    ASSERT_TRUE(second.Open(MainClientChannel::kSystemChosenPort));
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    // The second call reports success but changes nothing: its port, id and user argument are
    // ignored while the endpoint is open.
    EXPECT_EQ(endpoint.Init(second.Port(), "127.0.0.1", 1, 2, &callBack, 0), 1);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));
    EXPECT_EQ(endpoint.PeerPort(), client.Port());
    EXPECT_FALSE(second.WaitForConnect(200ms));
}

TEST_F(Endpoint, init_without_a_callback_fails_and_with_an_empty_address_uses_the_loopback)
{
    // A failed Init leaves the endpoint closed, so the next call can still open it. An endpoint
    // already open would have returned 1 here.
    EXPECT_EQ(endpoint.Init(client.Port(), "127.0.0.1", kSelfId, 0, nullptr, 0), 0);
    EXPECT_EQ(endpoint.Init(client.Port(), "", kSelfId, 0, &callBack, 0), 1);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));
}

TEST_F(Endpoint, init_after_release_connects_again_with_the_user_words_set_before)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    endpoint.Release();
    // Counted after Release, so no late packet of the first connection can be taken for one of the
    // second.
    const std::size_t nConnectsBefore = client.PacketsOfType(PKT_CONNECT).size();
    // Init is called directly because Open would set the user words again and hide whether they
    // survived Release.
    ASSERT_EQ(endpoint.Init(client.Port(), "127.0.0.1", kSelfId, kUserArg, &callBack, 0), 1);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));
    ASSERT_TRUE(client.WaitForCount(PKT_CONNECT, nConnectsBefore + 1, 1s));
    EXPECT_THAT(client.PacketsOfType(PKT_CONNECT).back().header.dwUserData, ElementsAre(9001u, 0u, 0u, 0u));
}

TEST_F(Endpoint, an_endpoint_with_a_tag_marks_its_packets_and_delivers_data_without_payload)
{
    // Open passes 0 as the last argument, so a test that needs a tag has to call Init itself.
    ASSERT_EQ(endpoint.Init(client.Port(), "127.0.0.1", kSelfId, kUserArg, &callBack, -3), 1);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));
    const uint8_t byte = 1;
    // One byte of payload and the 44-byte header.
    ASSERT_EQ(endpoint.SendData(&byte, 1), 45);
    const std::optional<MainClientChannel::Packet> sent = client.WaitForData(2s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->header.dwValue, -3);
    ASSERT_GT(client.SendData(Bytes(10)), 0);
    const std::optional<RecordingCallBack::Record> received = callBack.WaitFor(REC_DATA, 2s);
    ASSERT_TRUE(received);
    // Ten bytes were sent, but with a tag set the record arrives without them.
    EXPECT_EQ(received->nLength, 0);
    // The record holds the tag in 16 unsigned bits, so -3 reads as 65536 - 3 = 65533, which is
    // 0xFFFD. In the packet header above it is still a signed -3.
    EXPECT_EQ(received->wTag, 0xFFFD);
}

TEST_F(Endpoint, malformed_datagrams_from_the_peer_are_dropped_silently)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<std::vector<uint8_t>> spoiled;
    // The datagram is 46 + 44 = 90 bytes long, while its length word, at offset 0, claims 100.
    std::vector<uint8_t> claimsMore = MakeDatagram(PKT_DATA, Bytes(46));
    PutWord(claimsMore, 0, 100);
    spoiled.push_back(claimsMore);
    // Eight bytes are too few to hold the 44-byte header.
    spoiled.push_back({ 20, 0, 0, 0, 1, 0, 0, 0 });
    std::vector<uint8_t> badMagic = MakeDatagram(PKT_QUIT);
    PutWord(badMagic, 24, 0x1120FFFF);
    spoiled.push_back(badMagic);
    // Types 0 and 5 have a correct header and length, so the type alone is the reason to drop
    // them.
    spoiled.push_back(MakeDatagram(0));
    spoiled.push_back(MakeDatagram(5));
    std::vector<uint8_t> overLong = MakeDatagram(PKT_DATA, Bytes(kMaxPayloadSize));
    overLong.push_back(1);
    // The length word is corrected to the real 10196 + 44 + 1 = 10241 bytes, so the packet fails
    // on its size and not on a mismatch.
    PutWord(overLong, 0, static_cast<uint32_t>(overLong.size()));
    spoiled.push_back(overLong);
    for (const std::vector<uint8_t>& datagram : spoiled)
        ASSERT_EQ(client.SendRaw(datagram), static_cast<int>(datagram.size()));
    // The marker was sent last from the same socket, so once it arrives the spoiled packets have
    // been dealt with, and the counts below are final.
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(9));
    EXPECT_EQ(callBack.Count(REC_QUIT), 0u);
    EXPECT_EQ(callBack.Records().size(), 2u) << "only the connect notice and the marker";
}

TEST_F(Endpoint, packets_from_another_port_are_dropped_once_connected)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ChannelSocket stranger;
    // This socket uses the same loopback address as the client, so the source port is what sets it
    // apart.
    ASSERT_TRUE(stranger.Open());
    for (uint32_t dwType : { PKT_DATA, PKT_QUIT, PKT_HEARTBEAT }) {
        const std::vector<uint8_t> datagram
            = MakeDatagram(dwType, dwType == PKT_DATA ? Bytes(4) : std::vector<uint8_t> {});
        // The packets are well formed, which leaves the sender's port as the reason for dropping
        // them.
        ASSERT_GT(stranger.Send("127.0.0.1", endpoint.LocalPort(), datagram.data(), datagram.size()), 0);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(4));
    EXPECT_EQ(callBack.Count(REC_QUIT), 0u);
}

TEST_F(Endpoint, a_connect_from_another_loopback_address_is_dropped)
{
    // An answer from the real client would connect the endpoint and hide what happens to the other
    // packet.
    client.SetAnswerConnects(false);
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2, also the loopback
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(endpoint.LocalPort()));
    const std::vector<uint8_t> connect = MakeDatagram(PKT_CONNECT);
    // Confirms that the packet left in full, so the missing notice below means that it was dropped
    // and not that it was not sent.
    EXPECT_EQ(
        sendto(fd, connect.data(), connect.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
        44);
    close(fd);
    EXPECT_FALSE(callBack.WaitFor(REC_CONNECTED, 300ms));
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTING);
}

TEST_F(Endpoint, a_connect_from_another_port_while_connecting_makes_that_port_the_peer)
{
    client.SetAnswerConnects(false);
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    MainClientChannel other;
    ASSERT_TRUE(other.Open(MainClientChannel::kSystemChosenPort));
    const std::vector<uint8_t> connect = MakeDatagram(PKT_CONNECT);
    // The endpoint was opened with the first client's port, but while it is connecting a connect
    // packet from another port is enough to replace it.
    ASSERT_EQ(other.SendRawTo(endpoint.LocalPort(), connect), 44);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s));
    EXPECT_EQ(endpoint.PeerPort(), other.Port());
    ASSERT_TRUE(other.WaitForCount(PKT_HEARTBEAT, 1, 3s)) << "heartbeats go to the new peer";
}

TEST_F(Endpoint, a_full_queue_drops_new_records_and_the_socket_thread_goes_on)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A closed gate holds the callback inside OnRecv, so records pile up in the queue while the
    // socket thread keeps reading.
    callBack.CloseGate();
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(0)); // now held inside OnRecv
    // 6000 more while the callback is blocked; paced so the socket buffer never overflows.
    for (uint32_t i = 0; i < 6000; ++i) {
        // The loop counter is the payload, which later shows exactly which records were kept.
        std::vector<uint8_t> numbered(4);
        std::memcpy(numbered.data(), &i, sizeof i);
        ASSERT_GT(client.SendData(numbered), 0);
        if (i % 20 == 19)
            std::this_thread::sleep_for(1ms);
    }
    // Gives the socket thread time to read the last packets while the queue is still full. If the
    // gate opened earlier, freed places would let in more than 5000 records.
    std::this_thread::sleep_for(300ms);
    callBack.OpenGate();
    // The marker held in the callback has already left the queue, so 1 + 5000 records are
    // delivered in total. The packet sent after them makes 5002.
    ASSERT_TRUE(callBack.WaitForCount(REC_DATA, 5001, 10s));
    ASSERT_GT(client.SendData(std::vector<uint8_t> { 1 }), 0); // drained: new records are taken again
    ASSERT_TRUE(callBack.WaitForCount(REC_DATA, 5002, 2s));
    const std::vector<RecordingCallBack::Record> data = callBack.RecordsOfType(REC_DATA);
    ASSERT_EQ(data.size(), 5002u);
    EXPECT_THAT(data.back().data, ElementsAre(1));
    for (uint32_t i = 0; i < 5000; ++i) {
        uint32_t dwNumber = 0;
        // The marker is record 0, so number i is found at index i + 1.
        std::memcpy(&dwNumber, data[i + 1].data.data(), sizeof dwNumber);
        ASSERT_EQ(dwNumber, i) << "the first 5000 are kept in order, the rest are lost";
    }
}

TEST_F(Endpoint, release_drops_waiting_records_and_no_callback_follows_it)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    callBack.CloseGate();
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(0));
    for (int i = 0; i < 10; ++i)
        ASSERT_GT(client.SendData(Bytes(8)), 0);
    // Lets the ten packets reach the queue, so there is something for Release to drop.
    std::this_thread::sleep_for(100ms);
    // Release waits for the callback that is still blocked. Called on this thread it would not
    // return, because the gate is opened further down.
    std::thread releasing([&] { endpoint.Release(); });
    // Release must have asked its threads to stop before the gate opens, otherwise the callback
    // thread could go on to the waiting records.
    std::this_thread::sleep_for(100ms);
    callBack.OpenGate();
    releasing.join();
    const std::size_t nDelivered = callBack.Records().size();
    // The one delivered record is the marker that was already inside OnRecv.
    EXPECT_EQ(callBack.Count(REC_DATA), 1u) << "records waiting at Release are never delivered";
    // Sent after Release has returned; the unchanged record count shows that no callback follows.
    client.SendData(Bytes(8));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callBack.Records().size(), nDelivered);
}

// Regression: SendData read the socket while Release deleted it, so an event
// sent from another thread at shutdown used freed memory (ASan and TSan see it).
TEST_F(Endpoint, sends_from_other_threads_racing_release_are_refused_safely)
{
    std::atomic<bool> bStop { false };
    std::atomic<int> nDelivered { 0 };
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i) {
        // The threads keep calling through all ten cycles, so a call can land before Init, during
        // a connection, in the middle of Release or after it. A refused send returns -1, and the
        // loop simply tries again.
        senders.emplace_back([&] {
            const std::vector<uint8_t> payload = Bytes(16);
            while (!bStop.load()) {
                if (endpoint.SendData(payload.data(), 16) > 0)
                    nDelivered.fetch_add(1);
            }
        });
    }
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_NO_FATAL_FAILURE(Connect());
        // Leaves a short time in which sends succeed, so that Release meets senders at work.
        std::this_thread::sleep_for(2ms);
        endpoint.Release();
    }
    const std::vector<uint8_t> payload = Bytes(16);
    EXPECT_EQ(endpoint.SendData(payload.data(), 16), -1) << "a send after Release";
    bStop.store(true);
    for (std::thread& sender : senders)
        sender.join();
    // Guards the test itself: if no send had succeeded, the threads would have met just a closed
    // endpoint and the race would not have been exercised.
    EXPECT_GT(nDelivered.load(), 0) << "the senders never overlapped an open endpoint";
}

TEST_F(Endpoint, release_wakes_its_threads_instead_of_waiting_out_their_waits)
{
    // The socket thread waits without a time-out and the guard thread for
    // the next heartbeat, an hour away: only the wake-up can end them.
    endpoint.SetHeartbeatIntervalMs(3600 * 1000);
    ASSERT_NO_FATAL_FAILURE(Connect());
    endpoint.Release(); // one that waited would hang here
    // Release has closed the endpoint, so the send is refused at once. The temporary buffer lives
    // until the whole expression has been evaluated.
    EXPECT_EQ(endpoint.SendData(Bytes(4).data(), 4), -1);
}

// A second process sends a PKT_CONNECT from a socket of its own to the
// endpoint and keeps the socket open until the parent has looked.
class ForeignConnect {
public:
    explicit ForeignConnect(int nEndpointPort)
    {
        // Built before the fork, so the child has the packet ready and need not allocate it. Other
        // threads of the parent may hold locks at the moment of the fork.
        const std::vector<uint8_t> connect = MakeDatagram(PKT_CONNECT);
        if (pipe(m_toChild) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
            ChannelSocket socket;
            if (socket.Open())
                socket.Send("127.0.0.1", nEndpointPort, connect.data(), connect.size());
            char done;
            // Blocks until the destructor writes its byte, which keeps the socket open, and so its
            // owner identifiable, for as long as the test is looking.
            [[maybe_unused]] ssize_t n = read(m_toChild[0], &done, 1);
            // Ends the child without running exit handlers or destructors, which belong to the
            // test program in the parent.
            _exit(0);
        }
    }
    ~ForeignConnect()
    {
        // The byte has to be written before waitpid, because the child waits for it and the parent
        // would otherwise wait forever. waitpid then also clears the finished child away.
        [[maybe_unused]] ssize_t n = write(m_toChild[1], "x", 1);
        int status = 0;
        if (m_child > 0)
            waitpid(m_child, &status, 0);
        close(m_toChild[0]);
        close(m_toChild[1]);
    }
    bool Started() const { return m_child > 0; }

private:
    int m_toChild[2] { -1, -1 };
    // Stays at -1 if the pipe or the fork fails, so Started reports false and the destructor skips
    // waitpid.
    pid_t m_child = -1;
};

TEST_F(
    Endpoint, with_the_peer_process_set_a_connect_from_another_process_is_ignored_before_and_after_connecting)
{
    client.SetAnswerConnects(false);
    // The client's socket belongs to this test process, so its own id is the one to accept.
    endpoint.SetPeerProcessId(getpid());
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    {
        // The braces end the other process here, before the real client answers, so the second
        // part starts with a new one.
        ForeignConnect intruder(endpoint.LocalPort());
        ASSERT_TRUE(intruder.Started());
        EXPECT_FALSE(callBack.WaitFor(REC_CONNECTED, 300ms)) << "a foreign process became the peer";
    }
    EXPECT_EQ(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTING);

    ASSERT_TRUE(client.WaitForConnect(2s));
    // The same kind of packet that was ignored a moment ago is accepted now, because its socket
    // belongs to the expected process.
    ASSERT_GT(client.SendConnect(), 0);
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s)) << "the peer's own socket is accepted";
    {
        ForeignConnect intruder(endpoint.LocalPort());
        ASSERT_TRUE(intruder.Started());
        EXPECT_FALSE(callBack.WaitFor(REC_CONNECTED, 300ms)) << "a foreign process took the peer over";
    }
    EXPECT_EQ(endpoint.PeerPort(), client.Port());
    ASSERT_NO_FATAL_FAILURE(ExpectMarkerDelivered(2));
}

// Regression: the peer's port was checked once for the life of the process,
// so a process that bound it after the main client died took control.
TEST_F(Endpoint, a_dead_main_client_is_lost_at_once_and_whoever_binds_its_port_gets_and_controls_nothing)
{
    ForkedPeer mainClient;
    // Port 0 would make the endpoint search the range instead of talking to this peer.
    ASSERT_NE(mainClient.Port(), 0);
    endpoint.SetPeerProcessId(mainClient.Pid());
    ASSERT_NO_FATAL_FAILURE(Open(mainClient.Port()));
    ASSERT_TRUE(callBack.WaitFor(REC_CONNECTED, 3s));

    mainClient.Kill();
    // One second is well below the five seconds that missed heartbeats would need, so a quit this
    // early must come from noticing the end of the process.
    const std::optional<RecordingCallBack::Record> quit = callBack.WaitFor(REC_QUIT, 1s);
    ASSERT_TRUE(quit) << "the end of the main client's process was not taken as a loss";
    EXPECT_NE(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);

    ChannelSocket intruder;
    // Takes over the exact port that the endpoint was connected to, so address and port match and
    // just the owning process differs.
    ASSERT_TRUE(intruder.Open(mainClient.Port())) << "the freed port could not be bound";
    for (uint32_t dwType : { PKT_CONNECT, PKT_DATA, PKT_HEARTBEAT }) {
        const std::vector<uint8_t> datagram
            = MakeDatagram(dwType, dwType == PKT_DATA ? Bytes(4) : std::vector<uint8_t> {});
        ASSERT_GT(intruder.Send("127.0.0.1", endpoint.LocalPort(), datagram.data(), datagram.size()), 0);
    }
    const std::vector<uint8_t> payload = Bytes(16);
    // Refused because the connection was lost. The check below confirms that the new owner of the
    // port received nothing.
    EXPECT_EQ(endpoint.SendData(payload.data(), 16), -1);
    // Longer than a connect attempt's period: nothing at all reaches the port.
    std::this_thread::sleep_for(800ms);
    DatagramBuffer buffer;
    int nFromPort = 0;
    char szFromIp[kIpTextSize] {};
    EXPECT_EQ(intruder.Receive(buffer, nFromPort, szFromIp), -1) << "the intruder got a packet";
    // The one notice is from the first connection, before the process was ended.
    EXPECT_EQ(callBack.Count(REC_CONNECTED), 1u) << "the intruder became the peer";
    EXPECT_EQ(callBack.Count(REC_DATA), 0u) << "the intruder's data was delivered";
    EXPECT_NE(endpoint.ConnState(), CProcProxyManager::STATE_CONNECTED);
}

TEST_F(Endpoint, without_the_peer_process_set_any_local_process_can_become_the_peer)
{
    client.SetAnswerConnects(false);
    ASSERT_NO_FATAL_FAILURE(Open(client.Port()));
    ForeignConnect intruder(endpoint.LocalPort());
    ASSERT_TRUE(intruder.Started());
    EXPECT_TRUE(callBack.WaitFor(REC_CONNECTED, 2s));
    // A port other than the client's shows that the child's socket was taken as the peer, although
    // Init had named the client.
    EXPECT_NE(endpoint.PeerPort(), client.Port());
}

TEST(MainClientChannelChecks, a_malformed_datagram_reaching_the_client_is_reported_as_a_problem)
{
    MainClientChannel client;
    ASSERT_TRUE(client.Open(MainClientChannel::kSystemChosenPort));
    ChannelSocket sender;
    ASSERT_TRUE(sender.Open());
    std::vector<uint8_t> badMagic = MakeDatagram(PKT_CONNECT);
    PutWord(badMagic, 24, 0x1120FFFF);
    // Correct apart from having no payload. The client calls this malformed, while the endpoint
    // delivers such a packet as an empty record.
    const std::vector<uint8_t> emptyData = MakeDatagram(PKT_DATA);
    for (const std::vector<uint8_t>& datagram : { badMagic, emptyData })
        sender.Send("127.0.0.1", client.Port(), datagram.data(), datagram.size());
    // The client receives on its own, so the test polls for up to 100 times 10 ms, about a second,
    // and stops early once both problems are listed.
    for (int i = 0; i < 100 && client.Problems().size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(client.Problems().size(), 2u);
    // The first packet was a connect, but with its header spoiled it must not make the sender the
    // client's peer, so the port stays 0.
    EXPECT_EQ(client.PeerPort(), 0);
}
