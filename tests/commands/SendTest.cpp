/*
 * Sends events through the browser manager into a recording endpoint and reads them back, both as
 * raw packets and decoded. An event passes three hurdles on its way: events must be enabled,
 * header and payload must compress into the allowed size, and a registered endpoint must take the
 * packet. Send returns 0 for an event that is dropped before the endpoint and otherwise hands back
 * the endpoint's answer. The manager is one object for the whole process, so the fixture shuts it
 * down after each test to turn events off again.
 */
#include "RecordingEndpoint.h"
#include "Records.h"
#include "tests/support/LogCapture.h"

#include "commands/BrowserManager.h"
#include "commands/MainClientEndpoint.h"

#include <gtest/gtest.h>

#include <random>

using namespace commands;

namespace {

class SendTest : public testing::Test {
protected:
    void SetUp() override { CMainClientEndpoint::Set(&endpoint); }
    void TearDown() override
    {
        CMainClientEndpoint::Set(nullptr);
        manager.Shutdown();
    }
    // Goes through Dispatch with a real command record, the way the main client's command arrives.
    void EnableEvents()
    {
        const std::vector<uint8_t> record = MakeRecord(CMD_SRV_ENABLE_EVENTS, 0, 12);
        manager.Dispatch(record.data(), static_cast<int32_t>(record.size()));
    }
    static std::vector<uint8_t> RandomBytes(size_t count)
    {
        // The fixed seed makes the bytes, and with them the compressed sizes, the same on every
        // run.
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(count);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(random());
        return bytes;
    }

    CBrowserManager& manager = CBrowserManager::GetInstance();
    RecordingEndpoint endpoint;
};

TEST_F(SendTest, only_the_connected_event_passes_until_events_are_enabled)
{
    // The first field of the payload is its own size, 8 bytes.
    const IntInfo entered { sizeof(IntInfo), 3 };
    EXPECT_EQ(manager.Send(CMD_CLIENT_JS_ENTERGAME, 1, 9, &entered, sizeof entered), 0);
    EXPECT_GT(manager.Send(CMD_CLIENT_CONNECTED, 1, 0, nullptr, 0), 0);
    EnableEvents();
    EXPECT_GT(manager.Send(CMD_CLIENT_JS_ENTERGAME, 1, 9, &entered, sizeof entered), 0);
    manager.Shutdown();
    EXPECT_EQ(manager.Send(CMD_CLIENT_JS_ENTERGAME, 1, 9, &entered, sizeof entered), 0);
    EXPECT_GT(manager.Send(CMD_CLIENT_CONNECTED, 1, 0, nullptr, 0), 0);

    const std::vector<SentEvent> events = endpoint.Events();
    // Five sends, of which three leave: the two script events sent while events were off are
    // missing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].header.wCmd, CMD_CLIENT_CONNECTED);
    EXPECT_EQ(events[1].header.wCmd, CMD_CLIENT_JS_ENTERGAME);
    EXPECT_EQ(events[2].header.wCmd, CMD_CLIENT_CONNECTED);
}

TEST_F(SendTest, an_event_is_its_header_and_payload_compressed_at_the_default_level)
{
    EnableEvents();
    // Four different bytes, so a wrong byte order would be visible in the packet.
    const IntInfo entered { sizeof(IntInfo), 0x01020304 };
    manager.Send(CMD_CLIENT_JS_ENTERGAME, 1, 0xA1B2C3D4, &entered, sizeof entered);
    const std::vector<uint8_t> expected = {
        20, 0, 0, 0, // dwSize: header and payload
        0x10, 0x04, // wCmd 1040
        0, 0, // wFlags
        0xD4, 0xC3, 0xB2, 0xA1, // dwObjID
        8, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, // IntInfo
    };
    const std::vector<std::vector<uint8_t>> packets = endpoint.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], Compress(expected));
    EXPECT_EQ(packets[0][0], 0x78); // zlib stream, default level
    EXPECT_EQ(packets[0][1], 0x9C);
}

TEST_F(SendTest, flag_zero_sets_bit_zero_and_a_missing_payload_reads_as_zeros)
{
    EnableEvents();
    // A length without a payload pointer is allowed: eight zero bytes are sent, which makes dwSize
    // 12 + 8 = 20.
    manager.Send(CMD_CLIENT_CREATED, 0, 4, nullptr, 8);
    // A flag other than zero is not copied into the header: 5 arrives as wFlags 0.
    manager.Send(CMD_CLIENT_CREATED, 5, 4, nullptr, 0);
    const std::vector<SentEvent> events = endpoint.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].header.wFlags, 1u);
    EXPECT_EQ(events[0].header.dwSize, 20u);
    EXPECT_EQ(events[0].payload, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(events[1].header.wFlags, 0u);
    EXPECT_EQ(events[1].header.dwSize, 12u);
}

TEST_F(SendTest, events_that_cannot_travel_are_dropped_and_only_a_failed_compression_is_logged)
{
    EnableEvents();
    LogCapture log;
    // One byte over the limit. The same buffer is sent further down with exactly kMaxRecordSize
    // bytes and accepted, so the limit counts the payload without its 12-byte header.
    const std::vector<uint8_t> zeros(kMaxRecordSize + 1);
    // Random bytes do not shrink, so this payload is within the record limit but overflows the
    // room for compressed data.
    const std::vector<uint8_t> noise = RandomBytes(kMaxCompressedSize + 1000);
    const std::vector<uint8_t> tooBigForAPacket = RandomBytes(15000);

    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, zeros.data(), static_cast<int32_t>(zeros.size())), 0);
    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, zeros.data(), -1), 0);
    EXPECT_TRUE(endpoint.Packets().empty());
    EXPECT_TRUE(log.LinesWith("uncompress failed.").empty());

    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, noise.data(), static_cast<int32_t>(noise.size())), 0);
    // The failed compression is logged with the same words the receiving side uses for a packet it
    // cannot decompress.
    EXPECT_EQ(log.LinesWith("uncompress failed.").size(), 1u);
    EXPECT_TRUE(endpoint.Packets().empty());

    // Compresses below 20480 bytes but not into one datagram: the endpoint
    // refuses it.
    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, tooBigForAPacket.data(), 15000), -1);

    // The largest payload, all zeros, compresses into one packet.
    EXPECT_GT(manager.Send(CMD_CLIENT_LOG, 1, 1, zeros.data(), static_cast<int32_t>(kMaxRecordSize)), 0);

    // With no endpoint registered, Send gives 0 even though events are still enabled.
    CMainClientEndpoint::Set(nullptr);
    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, nullptr, 0), 0);
}

TEST_F(SendTest, after_the_finish_command_no_event_leaves_and_the_channel_was_released_once)
{
    EnableEvents();
    // The record is 40 bytes long but its dwSize says 99; the finish command takes effect all the
    // same.
    const std::vector<uint8_t> finish = MakeRecord(CMD_SRV_CLIENT_FINISH, 0, 40, 99);
    manager.Dispatch(finish.data(), static_cast<int32_t>(finish.size()));
    EXPECT_EQ(endpoint.Releases(), 1);
    EXPECT_EQ(manager.Send(CMD_CLIENT_LOG, 1, 1, nullptr, 0), 0);
    // The connected event passes even while events are off, so the 0 here shows that the channel
    // itself is gone.
    EXPECT_EQ(manager.Send(CMD_CLIENT_CONNECTED, 1, 0, nullptr, 0), 0);
    CMainClientEndpoint::Release();
    EXPECT_EQ(endpoint.Releases(), 1);
    MSG msg;
    bool bQuitPosted = false;
    // Reads the queue to its end instead of stopping at WM_QUIT, so no message is left for a later
    // test on this thread.
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE))
        bQuitPosted |= msg.message == WM_QUIT && msg.wParam == 0;
    EXPECT_TRUE(bQuitPosted);
}

} // namespace
