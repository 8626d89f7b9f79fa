// The wire format, the receive checks and the records built from packets.
#include "channel/ChannelRecord.h"
#include "channel/IVDPC.h"
#include "channel/PacketCheck.h"
#include "channel/PacketCodec.h"
#include "tests/channel/TestPackets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using namespace vanduProcClient;
using testing::ElementsAre;

namespace {

// Wraps MakeDatagram so a case names only what matters to it. The sender 77, session 123456789 and
// first user word 9001 seen in the byte test below come from MakeDatagram, so changing them there
// breaks that test.
std::vector<uint8_t> Packet(uint32_t dwType, std::vector<uint8_t> payload = {}, int32_t dwValue = 0)
{
    return MakeDatagram(dwType, std::move(payload), dwValue);
}

// The peer that the receive checks compare each source with. Cases that must fail on origin change
// the address or the port, mostly one at a time.
const UdpAddress kPeer { "127.0.0.1", 10100 };

} // namespace

TEST(PacketFormat, a_connect_packet_has_the_documented_bytes)
{
    const std::vector<uint8_t> datagram = Packet(PKT_CONNECT);
    ASSERT_EQ(datagram.size(), 44u);
    // Eleven four-byte words, low byte first, make the 44-byte header: 123456789 is 0x075BCD15 and
    // so travels as 15 CD 5B 07, and 9001 is 0x2329. Bytes are compared rather than fields, so a
    // change that writer and reader share still fails here.
    const std::vector<uint8_t> expected = {
        44, 0, 0, 0, // dwLength
        3, 0, 0, 0, // dwType
        77, 0, 0, 0, // dwSenderId
        0, 0, 0, 0, // dwReserved
        0x15, 0xCD, 0x5B, 0x07, // dwSession 123456789
        0, 0, 0, 0, // dwValue
        0x11, 0x20, 0xFF, 0xFF, // dwMagic
        0x29, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // user words 9001, 0, 0, 0
    };
    EXPECT_EQ(datagram, expected);
}

TEST(PacketFormat, the_largest_payload_makes_a_10240_byte_datagram_and_one_more_byte_does_not_fit)
{
    DatagramBuffer buffer;
    PacketFields fields;
    fields.dwType = PKT_DATA;
    // The header takes 44 of the 10240 bytes, which leaves 10196 for the payload.
    std::vector<uint8_t> payload(kMaxPayloadSize, 0xAB);
    EXPECT_EQ(WritePacket(buffer, fields, payload), 10240u);
    EXPECT_EQ(ReadPacketHeader(buffer).dwLength, 10240u);
    // The last index of the datagram shows that the payload was copied to its very end.
    EXPECT_EQ(buffer[10239], 0xAB);
    // One byte over the limit must give 0, not a shortened datagram, so a caller can tell from the
    // size that nothing was written.
    payload.push_back(0xAB);
    EXPECT_EQ(WritePacket(buffer, fields, payload), 0u);
}

TEST(PacketFormat, a_negative_value_travels_sign_extended)
{
    // The value is the sixth header word, at offset 20. As 32 bits, -2 is 0xFFFFFFFE, so the low
    // byte FE comes first.
    const std::vector<uint8_t> datagram = Packet(PKT_DATA, { 1 }, -2);
    EXPECT_THAT(std::vector<uint8_t>(datagram.begin() + 20, datagram.begin() + 24),
        ElementsAre(0xFE, 0xFF, 0xFF, 0xFF));
}

struct CheckCase {
    const char* pszName;
    std::vector<uint8_t> datagram;
    UdpAddress source;
    UdpAddress peer;
    PacketVerdict expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. A failure then shows the case name instead of a dump of the bytes.
void PrintTo(const CheckCase& check, std::ostream* pOut)
{
    *pOut << check.pszName;
}

class ReceiveChecks : public testing::TestWithParam<CheckCase> { };

TEST_P(ReceiveChecks, give_the_verdict_of_the_first_failing_check)
{
    const CheckCase& check = GetParam();
    // The verdict is worked out a second time only when the comparison fails, to put its name in
    // the message.
    EXPECT_EQ(CheckReceivedPacket(check.datagram, check.source, check.peer), check.expected)
        << PacketVerdictName(CheckReceivedPacket(check.datagram, check.source, check.peer));
}

std::vector<CheckCase> ReceiveCheckCases()
{
    std::vector<CheckCase> cases;
    const UdpAddress fromPeer = kPeer;
    cases.push_back(
        { "data_with_payload", Packet(PKT_DATA, { 1, 2, 3 }), fromPeer, kPeer, PacketVerdict::Accepted });
    cases.push_back({ "data_without_payload", Packet(PKT_DATA), fromPeer, kPeer, PacketVerdict::Accepted });
    cases.push_back({ "heartbeat", Packet(PKT_HEARTBEAT), fromPeer, kPeer, PacketVerdict::Accepted });
    cases.push_back({ "quit", Packet(PKT_QUIT), fromPeer, kPeer, PacketVerdict::Accepted });

    // 44 header bytes and 46 of payload make 90, and only the length word at offset 0 is then
    // overwritten.
    std::vector<uint8_t> claimsMore = Packet(PKT_DATA, std::vector<uint8_t>(46, 7));
    PutWord(claimsMore, 0, 100); // says 100, carries 90
    cases.push_back(
        { "length_field_above_size", claimsMore, fromPeer, kPeer, PacketVerdict::LengthMismatch });
    // The datagram has 46 bytes but claims 44, a valid size for a bare header, so only an exact
    // comparison with the received size refuses it.
    std::vector<uint8_t> claimsLess = Packet(PKT_DATA, { 1, 2 });
    PutWord(claimsLess, 0, 44);
    cases.push_back(
        { "length_field_below_size", claimsLess, fromPeer, kPeer, PacketVerdict::LengthMismatch });

    // Cutting to 40 bytes drops the last user word. The length is rewritten to match, or the case
    // could end as a length mismatch instead of reaching the size check.
    std::vector<uint8_t> shortOne = Packet(PKT_CONNECT);
    shortOne.resize(40);
    PutWord(shortOne, 0, 40);
    cases.push_back({ "short_with_matching_length", shortOne, fromPeer, kPeer, PacketVerdict::TooShort });
    cases.push_back({ "empty", {}, fromPeer, kPeer, PacketVerdict::TooShort }); // dwLength reads 0
    cases.push_back({ "three_bytes", { 3, 0, 0 }, fromPeer, kPeer, PacketVerdict::TooShort });

    // Offset 24 holds dwMagic. The right value is 0xFFFF2011, so this one is off by a single bit
    // pattern step, one too high.
    std::vector<uint8_t> badMagic = Packet(PKT_DATA, { 1 });
    PutWord(badMagic, 24, 0xFFFF2012);
    cases.push_back({ "wrong_magic", badMagic, fromPeer, kPeer, PacketVerdict::BadMagic });
    std::vector<uint8_t> swappedMagic = Packet(PKT_DATA, { 1 });
    PutWord(swappedMagic, 24, 0x1120FFFF); // bytes FF FF 20 11
    cases.push_back(
        { "magic_in_the_other_byte_order", swappedMagic, fromPeer, kPeer, PacketVerdict::BadMagic });

    cases.push_back({ "type_0", Packet(0), fromPeer, kPeer, PacketVerdict::UnknownType });
    cases.push_back({ "type_5", Packet(5), fromPeer, kPeer, PacketVerdict::UnknownType });
    // With the top bit set this is negative as a signed number, so a signed test against an upper
    // limit alone would let it through.
    cases.push_back({ "type_far_out", Packet(0x80000001), fromPeer, kPeer, PacketVerdict::UnknownType });

    cases.push_back({ "data_from_another_address", Packet(PKT_DATA, { 1 }), { "127.0.0.2", 10100 }, kPeer,
        PacketVerdict::NotFromPeer });
    cases.push_back({ "data_from_another_port", Packet(PKT_DATA, { 1 }), { "127.0.0.1", 9100 }, kPeer,
        PacketVerdict::NotFromPeer });
    cases.push_back({ "heartbeat_from_another_port", Packet(PKT_HEARTBEAT), { "127.0.0.1", 9100 }, kPeer,
        PacketVerdict::NotFromPeer });
    // A connect is accepted from a port other than the peer's, unlike data and heartbeats. The
    // next case shows that its address must still match.
    cases.push_back({ "connect_from_another_port", Packet(PKT_CONNECT), { "127.0.0.1", 9100 }, kPeer,
        PacketVerdict::Accepted });
    cases.push_back({ "connect_from_another_address", Packet(PKT_CONNECT), { "10.0.0.1", 10100 }, kPeer,
        PacketVerdict::NotFromPeer });
    // Port 0 in the peer stands for a port not yet known and matches any source port.
    cases.push_back({ "data_from_any_port_while_the_peer_port_is_unknown", Packet(PKT_DATA, { 1 }),
        { "127.0.0.1", 9100 }, { "127.0.0.1", 0 }, PacketVerdict::Accepted });
    // A well-formed datagram that is also from a stranger fails on its form first.
    cases.push_back(
        { "bad_magic_from_a_stranger", badMagic, { "10.0.0.1", 1 }, kPeer, PacketVerdict::BadMagic });
    return cases;
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Channel, ReceiveChecks, testing::ValuesIn(ReceiveCheckCases()),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.pszName); });

TEST(ChannelRecords, a_data_packet_becomes_a_data_record_with_its_payload_and_source)
{
    const std::optional<ChannelRecord> record
        = MakeRecordForPacket(Packet(PKT_DATA, { 5, 6, 7 }), 10100, "127.0.0.1", 0);
    // ASSERT leaves the test here when there is no record, since the lines below dereference the
    // optional.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->nType, REC_DATA);
    EXPECT_EQ(record->nLength, 3);
    EXPECT_THAT(record->data, ElementsAre(5, 6, 7));
    EXPECT_EQ(record->nFromPort, 10100);
    EXPECT_STREQ(record->szFromIp, "127.0.0.1");
    EXPECT_EQ(record->wTag, 0);
}

TEST(ChannelRecords, a_data_packet_without_payload_gives_an_empty_data_record)
{
    const std::optional<ChannelRecord> record = MakeRecordForPacket(Packet(PKT_DATA), 10100, "127.0.0.1", 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->nType, REC_DATA);
    EXPECT_EQ(record->nLength, 0);
}

// The last argument is the tag. Any payload is dropped when it is 3, yet the source port is kept,
// so the receiver still learns who sent data.
TEST(ChannelRecords, an_endpoint_with_a_tag_gets_data_records_without_payload)
{
    const std::optional<ChannelRecord> record
        = MakeRecordForPacket(Packet(PKT_DATA, { 5 }), 10100, "127.0.0.1", 3);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->nLength, 0);
    EXPECT_TRUE(record->data.empty());
    EXPECT_EQ(record->wTag, 3);
    EXPECT_EQ(record->nFromPort, 10100);
}

TEST(ChannelRecords, connect_and_quit_give_records_without_source_and_a_heartbeat_gives_none)
{
    // Both packets are given a real source, port 10100, so the zero port and empty address below
    // show that it is left out on purpose, while the tag 2 is carried over.
    for (const auto& [dwType, nRecordType] :
        { std::pair { PKT_CONNECT, REC_CONNECTED }, std::pair { PKT_QUIT, REC_QUIT } }) {
        const std::optional<ChannelRecord> record
            = MakeRecordForPacket(Packet(dwType), 10100, "127.0.0.1", 2);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->nType, nRecordType);
        EXPECT_EQ(record->nLength, 0);
        EXPECT_EQ(record->nFromPort, 0);
        EXPECT_STREQ(record->szFromIp, "");
        EXPECT_EQ(record->wTag, 2);
    }
    EXPECT_FALSE(MakeRecordForPacket(Packet(PKT_HEARTBEAT), 10100, "127.0.0.1", 0));
}

TEST(ChannelRecords, address_text_is_cut_to_19_characters)
{
    char szTarget[kIpTextSize];
    // Of the 25 characters the first 19 remain, and the terminator follows them.
    CopyIpText(szTarget, "0123456789012345678901234");
    EXPECT_STREQ(szTarget, "0123456789012345678");
    // The buffer still holds the earlier text, so this also shows that a null source clears it.
    CopyIpText(szTarget, nullptr);
    EXPECT_STREQ(szTarget, "");
}
