// Events as the stand-in prints them: each record kind decoded into named
// fields, and records that do not match their layout still shown with the
// problem spelled out.
#include "tools/mainclient/EventDecoder.h"
#include "tools/mainclient/CommandEncoder.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace mainclient;
using namespace commands;

namespace {

// The tests here build raw records byte by byte, pass them to DecodeEventRecord and compare the
// result with what a reader of the output should see. The two Record overloads split the work:
// this one copies any payload as it is, so it can carry flags or a wrong size, while the template
// below fills in a correct nSize first. Cases gathers the ordinary and the malformed records in
// one table that a single test walks. The remaining tests cover a wrong total length, a title cut
// inside a character, and the round trip through CompressRecord and DecompressRecord.
std::vector<uint8_t> Record(
    uint16_t code, uint32_t objId, const void* payload, size_t size, uint16_t flags = 0)
{
    // The first header field counts the header as well as the payload, so a record without payload
    // says 12.
    CmdHeader header { static_cast<uint32_t>(kHeaderSize + size), code, flags, objId };
    std::vector<uint8_t> bytes(kHeaderSize + size);
    std::memcpy(bytes.data(), &header, sizeof header);
    // An event without payload passes nullptr, which memcpy must not be given even for zero bytes.
    if (size)
        std::memcpy(bytes.data() + kHeaderSize, payload, size);
    return bytes;
}

// Takes the payload by value, so setting nSize leaves the caller's struct alone. It overwrites
// whatever nSize held, so cases that need a wrong size or set flags must call the four- or
// five-argument overload.
template<typename Payload> std::vector<uint8_t> Record(uint16_t code, uint32_t objId, Payload payload)
{
    payload.nSize = sizeof(Payload);
    return Record(code, objId, &payload, sizeof payload);
}

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> record;
    // Compared as text, so the order of the keys counts as well as their values.
    const char* expected; // the JSON text of the decoded event
};

std::vector<DecodeCase> Cases()
{
    std::vector<DecodeCase> cases;
    cases.push_back({ "an event without payload", Record(CMD_CLIENT_CONNECTED, 0, nullptr, 0),
        R"({"event":"CMD_CLIENT_CONNECTED","code":256,"id":0,"flags":0})" });

    CreatedInfo created {};
    // 0x400007 is 4194311 in decimal, the form in which the handle appears in the JSON.
    created.hWnd = 0x400007;
    cases.push_back({ "a created window", Record(CMD_CLIENT_CREATED, 7, created),
        R"({"event":"CMD_CLIENT_CREATED","code":513,"id":7,"flags":0,"hwnd":4194311})" });

    LoadEndInfo loaded {};
    // Covers UTF-8 lengths of one to four bytes: ASCII, U+00E9 as c3 a9, U+4E2D as e4 b8 ad, and
    // U+1F600, which takes two UTF-16 units here and becomes the four bytes f0 9f 98 80.
    const char16_t title[] = u"Lobby \u00e9\u4e2d \U0001F600";
    std::memcpy(loaded.szTitle, title, sizeof title);
    cases.push_back({ "a load end with a UTF-16 title", Record(CMD_CLIENT_LOAD_END, 7, loaded),
        "{\"event\":\"CMD_CLIENT_LOAD_END\",\"code\":258,\"id\":7,\"flags\":0,"
        "\"title\":\"Lobby \xc3\xa9\xe4\xb8\xad \xf0\x9f\x98\x80\"}" });

    TextInfo scheme {};
    std::strcpy(scheme.szText, "zumbrane://open?x=1");
    cases.push_back({ "a custom-scheme URL", Record(CMD_CLIENT_SCHEME_URL, 2, scheme),
        R"({"event":"CMD_CLIENT_SCHEME_URL","code":822,"id":2,"flags":0,"text":"zumbrane://open?x=1"})" });

    IntInfo game {};
    game.nValue = -3;
    cases.push_back({ "an entered game", Record(CMD_CLIENT_JS_ENTERGAME, 1, game),
        R"({"event":"CMD_CLIENT_JS_ENTERGAME","code":1040,"id":1,"flags":0,"value":-3})" });

    ChildWindowInfo child {};
    // The numbers differ from one another, so two swapped fields in the decoder would show up in
    // the text.
    child.nParentWnd = 9;
    child.nWidth = 640;
    child.nHeight = 480;
    child.nCaption = 30;
    std::strcpy(child.szUrl, "http://a/b");
    child.nShowType = 2;
    cases.push_back({ "a new child window", Record(CMD_CLIENT_JS_NEWWINDOW, 1, child),
        R"({"event":"CMD_CLIENT_JS_NEWWINDOW","code":1025,"id":1,"flags":0,"parent_wnd":9,"width":640,)"
        R"("height":480,"caption":30,"url":"http://a/b","showtype":2})" });

    ReportWndInfo report {};
    std::strcpy(report.szUrl, "r");
    // This is 2^53 + 1, which a double cannot hold: a decoder that went through floating point
    // would print ...992 instead.
    report.llGameId = 9007199254740993LL;
    cases.push_back({ "a report window with a 64-bit game id", Record(CMD_CLIENT_JS_SHOWREPORTWND, 1, report),
        R"({"event":"CMD_CLIENT_JS_SHOWREPORTWND","code":1036,"id":1,"flags":0,"width":0,"height":0,)"
        R"("caption":0,"url":"r","gameid":9007199254740993})" });

    CallbackNotifyInfo notify {};
    std::memset(notify.szName, 'n', sizeof notify.szName); // no NUL: read to the field's end
    // The data is itself JSON but has to stay a string, so its quotes come out escaped rather than
    // as a nested object.
    std::strcpy(notify.szData, "{\"a\":1}");
    cases.push_back(
        { "a callback notice whose name fills its field", Record(CMD_CLIENT_JS_CALLBACK_NOTIFY, 1, notify),
            R"({"event":"CMD_CLIENT_JS_CALLBACK_NOTIFY","code":1027,"id":1,"flags":0,)"
            R"("name":"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn","data":"{\"a\":1}"})" });

    CreatedInfo failed {};
    // Set by hand because flags can only be passed to the raw overload, which does not fill in
    // nSize.
    failed.nSize = 8;
    cases.push_back({ "a failed creation with flag bit 0", Record(CMD_CLIENT_CREATED, 4, &failed, 8, 1),
        R"({"event":"CMD_CLIENT_CREATED","code":513,"id":4,"flags":1,"hwnd":0})" });

    // Only the first 4 of the 8 bytes are sent: nSize arrives as 8, but the 5 is cut off. The
    // missing field must read as 0, and the problem names both lengths.
    IntInfo shortInt { 8, 5 };
    cases.push_back({ "a payload shorter than its record", Record(CMD_CLIENT_JS_ENTERGAME, 1, &shortInt, 4),
        R"({"event":"CMD_CLIENT_JS_ENTERGAME","code":1040,"id":1,"flags":0,)"
        R"("problem":"payload is 4 bytes, expected 8","value":0})" });

    // The reverse of the case above: all 8 bytes arrive and only the size field is wrong, so the
    // value 5 is still decoded next to the problem.
    IntInfo badSize { 12, 5 };
    cases.push_back({ "a size field that lies", Record(CMD_CLIENT_JS_ENTERGAME, 1, &badSize, 8),
        R"({"event":"CMD_CLIENT_JS_ENTERGAME","code":1040,"id":1,"flags":0,)"
        R"("problem":"size field says 12, expected 8","value":5})" });

    // An unknown code is not reported as a problem; the header fields are still shown so that the
    // number can be looked up.
    cases.push_back({ "an unknown code", Record(4000, 1, nullptr, 0),
        R"({"event":"unknown","code":4000,"id":1,"flags":0})" });
    return cases;
}

TEST(decoding_events, gives_each_record_kind_its_named_fields)
{
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and c.what tells
    // which one failed.
    for (const auto& c : Cases())
        EXPECT_EQ(DecodeEventRecord(c.record).dump(), c.expected) << c.what;
}

TEST(decoding_events, reports_a_dwSize_that_differs_from_the_record)
{
    auto record = Record(CMD_CLIENT_SLOTLIKERESULT, 1, nullptr, 0);
    // Changes the lowest byte of the little-endian length, so the header claims 16 while the
    // vector still holds 12 bytes.
    record[0] = 16;
    EXPECT_EQ(DecodeEventRecord(record)["problem"], "dwSize says 16, record is 12 bytes");
}

TEST(decoding_events, keeps_a_title_cut_inside_a_character_printable)
{
    LoadEndInfo loaded {};
    loaded.nSize = sizeof loaded;
    for (auto& unit : loaded.szTitle)
        unit = u'x';
    // Index 62 is the last unit before the terminator, so the pair's second half has no room. The
    // 62 letters must survive and the lone half must become U+FFFD, which is ef bf bd in UTF-8;
    // invalid UTF-8 would make the JSON library throw when the event is dumped.
    loaded.szTitle[62] = 0xD83D; // a high surrogate without its pair
    loaded.szTitle[63] = 0;
    auto event = DecodeEventRecord(Record(CMD_CLIENT_LOAD_END, 1, &loaded, sizeof loaded));
    EXPECT_EQ(event["title"], std::string(62, 'x') + "\xef\xbf\xbd");
}

TEST(a_compressed_record, decompresses_to_the_same_bytes_and_bad_data_to_nothing)
{
    auto record = Record(CMD_CLIENT_CONNECTED, 0, nullptr, 0);
    auto decompressed = DecompressRecord(CompressRecord(record));
    // Must stop here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(decompressed);
    EXPECT_EQ(*decompressed, record);
    EXPECT_FALSE(DecompressRecord({ 1, 2, 3, 4 }));
}

} // namespace
