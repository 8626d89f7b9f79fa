// The page-script vocabulary against the exact event bytes.
#include "browser/PageScriptFunctions.h"
#include "browser/PageScriptArguments.h"
#include "common/TextConvert.h"
#include "common/Tick.h"
#include "shell/ProcessSettings.h"
#include "tests/browser/RecordingScriptHost.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::u16string>;

// One field of an expected record: bytes at an offset.
struct Field {
    // Counted from the start of the record, so the first field after the size is at 4.
    size_t offset;
    std::vector<uint8_t> bytes;
};

// Copies the value in the machine's own byte order, the same way a record struct holds it in
// memory.
Field I32(size_t offset, int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return { offset, bytes };
}

Field I64(size_t offset, int64_t value)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return { offset, bytes };
}

// Adds no terminator: the record is zeroed beforehand, so the byte after the text is already zero.
Field Str(size_t offset, const std::string& text)
{
    return { offset, std::vector<uint8_t>(text.begin(), text.end()) };
}

// A zeroed record of `size` bytes, its size in the first field, then fields.
std::vector<uint8_t> Record(size_t size, const std::vector<Field>& fields)
{
    std::vector<uint8_t> record(size);
    // Size 0 stands for an event that carries no record at all, not even a size field. Going on
    // would write four bytes into an empty vector.
    if (size == 0)
        return record;
    const int32_t nSize = static_cast<int32_t>(size);
    std::memcpy(record.data(), &nSize, 4);
    // Nothing checks the bounds here, so a field must end within the size given for the record.
    for (const Field& field : fields)
        std::memcpy(record.data() + field.offset, field.bytes.data(), field.bytes.size());
    return record;
}

// One page function with the arguments it is called with and the event it must cause: its code,
// its record's size and the fields that are not zero.
struct RelayCase {
    const char16_t* name;
    Args args;
    uint16_t code;
    size_t size;
    std::vector<Field> fields;
};

// googletest finds this by argument-dependent lookup and prints the function's name for a failing
// case in place of the raw bytes of the struct.
void PrintTo(const RelayCase& c, std::ostream* os)
{
    *os << WideToUtf8(c.name);
}

// Has to stay above kRelays, whose rows copy it while they are initialised; objects in one file
// are initialised in the order they are written.
const std::string kUrl = "https://example.test/a?b=c";

// Offsets follow from the field sizes. For onnewwindow, the size and three numbers take 16 bytes,
// the url 2048 more up to 2064, and the last number ends the record at 2068. js_callback_notify
// has 4 bytes of size, 32 of name and 2048 of data, which makes 2084. The codes run from 1024 to
// 1052 in row order. The long id in js_showreportwnd is one more than 2 to the power 53, so it
// would change if it passed through a double.
const RelayCase kRelays[] = {
    { u"onnewwindow", { u"800", u"600", u"40", u"https://example.test/a?b=c", u"2" }, 1024, 2068,
        { I32(4, 800), I32(8, 600), I32(12, 40), Str(16, kUrl), I32(2064, 2) } },
    { u"js_newwindow", { u"4660", u"800", u"600", u"40", u"https://example.test/a?b=c", u"3" }, 1025, 2072,
        { I32(4, 4660), I32(8, 800), I32(12, 600), I32(16, 40), Str(20, kUrl), I32(2068, 3) } },
    { u"log", { u"hello", u"ignored" }, 1026, 2052, { Str(4, "hello") } },
    { u"js_callback_notify", { u"onPay", u"{\"ok\":1}" }, 1027, 2084,
        { Str(4, "onPay"), Str(36, "{\"ok\":1}") } },
    { u"slotLikeResult", { u"5" }, 1028, 0, {} },
    { u"slotReportResult", { u"7" }, 1029, 8, { I32(4, 7) } },
    { u"onupdatechenjiu", { u"-3" }, 1030, 8, { I32(4, -3) } },
    { u"onresetheadfinish", { u"1" }, 1031, 8, { I32(4, 1) } },
    { u"js_openbag", { u"12", u"bag" }, 1032, 40, { I32(4, 12), Str(8, "bag") } },
    { u"js_loginres", { u"ok" }, 1033, 2052, { Str(4, "ok") } },
    { u"js_getsystemtime", {}, 1034, 0, {} },
    { u"js_getgameresult", {}, 1035, 0, {} },
    { u"js_showreportwnd", { u"640", u"480", u"30", u"https://example.test/a?b=c", u"9007199254740993" },
        1036, 2072, { I32(4, 640), I32(8, 480), I32(12, 30), Str(16, kUrl), I64(2064, 9007199254740993LL) } },
    { u"slotAddFriend", { u"42", u"Ann" }, 1037, 40, { I32(4, 42), Str(8, "Ann") } },
    { u"slotReportPlayer", { u"43" }, 1038, 8, { I32(4, 43) } },
    { u"slotLikePlayer", { u"44" }, 1039, 8, { I32(4, 44) } },
    { u"js_entergame", { u"1001" }, 1040, 8, { I32(4, 1001) } },
    { u"js_getgametypeid", {}, 1041, 0, {} },
    { u"js_getgamesourcetype", {}, 1042, 0, {} },
    { u"js_gamevedionum", { u"3" }, 1043, 8, { I32(4, 3) } },
    { u"js_gameismatch", { u"1" }, 1044, 8, { I32(4, 1) } },
    { u"js_gameisnormal", { u"0" }, 1045, 8, { I32(4, 0) } },
    { u"js_gameisseason", { u"1" }, 1046, 8, { I32(4, 1) } },
    { u"js_getgametimelen", { u"3600" }, 1047, 8, { I32(4, 3600) } },
    { u"js_quickgame", {}, 1048, 0, {} },
    { u"js_creategame", {}, 1049, 0, {} },
    { u"js_matchgame", {}, 1050, 0, {} },
    { u"js_normalgame", {}, 1051, 0, {} },
    { u"js_seasongame", {}, 1052, 0, {} },
};

class RelayFunction : public testing::TestWithParam<RelayCase> { };

TEST_P(RelayFunction, sends_its_event_with_the_exact_record_bytes)
{
    const RelayCase& c = GetParam();
    RecordingScriptHost host;
    EXPECT_EQ(CPageScriptFunctions::Call(host, c.name, c.args), 1);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].code, c.code);
    // The whole record is compared, so bytes that no field covers must be zero as well.
    EXPECT_EQ(host.events[0].record, Record(c.size, c.fields));
}

// The function's name becomes part of the test's name. googletest accepts only letters, digits and
// underscores there and needs each name to be unique, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(EveryRelay, RelayFunction, testing::ValuesIn(kRelays),
    [](const testing::TestParamInfo<RelayCase>& info) { return WideToUtf8(info.param.name); });

TEST(PageScriptFunctions, relays_with_missing_arguments_send_zeros_and_empty_texts)
{
    // Only the arguments that were given appear as fields; the zeroed rest of the expected record
    // stands for the missing ones. js_newwindow gets five of its six arguments, so the number at
    // 2068 stays 0.
    const RelayCase cases[] = {
        { u"onnewwindow", {}, 1024, 2068, {} },
        { u"js_newwindow", { u"1", u"2", u"3", u"4", u"u" }, 1025, 2072,
            { I32(4, 1), I32(8, 2), I32(12, 3), I32(16, 4), Str(20, "u") } }, // showtype 0
        { u"js_callback_notify", { u"n" }, 1027, 2084, { Str(4, "n") } },
        { u"js_openbag", { u"9" }, 1032, 40, { I32(4, 9) } },
        { u"js_showreportwnd", { u"1" }, 1036, 2072, { I32(4, 1) } },
        { u"slotReportResult", {}, 1029, 8, {} },
    };
    for (const RelayCase& c : cases) {
        RecordingScriptHost host;
        CPageScriptFunctions::Call(host, c.name, c.args);
        ASSERT_EQ(host.events.size(), 1u) << WideToUtf8(c.name);
        EXPECT_EQ(host.events[0].record, Record(c.size, c.fields)) << WideToUtf8(c.name);
    }
}

TEST(PageScriptFunctions, numbers_are_read_by_the_wide_atoi_rules)
{
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit. That is why a blank after the minus gives 0. Values out of range stop at the
    // nearest limit. The lowest int is written as a subtraction because 2147483648 by itself does
    // not fit an int.
    const struct {
        std::u16string text;
        int32_t value;
    } cases[] = {
        { u"12abc", 12 },
        { u"abc", 0 },
        { u"", 0 },
        { u"  \t+17", 17 },
        { u"-42x", -42 },
        { u"- 5", 0 },
        { u"2147483647", 2147483647 },
        { u"99999999999", 2147483647 },
        { u"-2147483648", -2147483647 - 1 },
        { u"-99999999999", -2147483647 - 1 },
    };
    for (const auto& c : cases) {
        RecordingScriptHost host;
        // slotReportResult serves as the probe because its record holds nothing but one number, at
        // offset 4.
        CPageScriptFunctions::Call(host, u"slotReportResult", { c.text });
        ASSERT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.events[0].record, Record(8, { I32(4, c.value) })) << WideToUtf8(c.text);
    }
}

TEST(PageScriptFunctions, a_64_bit_game_id_keeps_all_its_bits)
{
    // Fills the four places ahead of the id, which is the fifth argument of js_showreportwnd.
    const Args args { u"1", u"2", u"3", u"u" };
    const struct {
        std::u16string text;
        int64_t value;
    } cases[] = {
        { u"9007199254740993", 9007199254740993LL },
        { u"-9007199254740993", -9007199254740993LL },
        { u"9223372036854775807", 9223372036854775807LL },
        { u"99999999999999999999", 9223372036854775807LL },
        { u"-99999999999999999999", -9223372036854775807LL - 1 },
        { u"9223372036854775808", 9223372036854775807LL },
        { u"-9223372036854775809", -9223372036854775807LL - 1 },
        // These once wrapped (to 1553255926290448384 and to 0): the twentieth
        // digit took the magnitude past 64 bits before the limit was checked.
        { u"20000000000000000000", 9223372036854775807LL },
        { u"-20000000000000000000", -9223372036854775807LL - 1 },
        { u"18446744073709551616", 9223372036854775807LL },
        { u"123456789012345678901234567890", 9223372036854775807LL },
    };
    for (const auto& c : cases) {
        Args withId = args;
        withId.push_back(c.text);
        RecordingScriptHost host;
        CPageScriptFunctions::Call(host, u"js_showreportwnd", withId);
        ASSERT_EQ(host.events.size(), 1u);
        int64_t id = 0;
        // The id lies behind the 16 bytes of size and numbers and the 2048 bytes of url.
        std::memcpy(&id, host.events[0].record.data() + 2064, 8);
        EXPECT_EQ(id, c.value) << WideToUtf8(c.text);
    }
}

TEST(PageScriptFunctions, long_texts_are_cut_at_the_field_size_less_one)
{
    RecordingScriptHost host;
    CPageScriptFunctions::Call(
        host, u"js_callback_notify", { std::u16string(40, u'n'), std::u16string(3000, u'd') });
    CPageScriptFunctions::Call(host, u"onnewwindow", { u"1", u"2", u"3", std::u16string(3000, u'u'), u"4" });
    ASSERT_EQ(host.events.size(), 2u);
    // The 32-byte name field keeps 31 bytes, at 4 to 34, and byte 35 stays zero before the data
    // begins at 36. The data keeps 2047 of its 2048 bytes in the same way, so a long text does not
    // spill into the next field.
    EXPECT_EQ(host.events[0].record,
        Record(2084, { Str(4, std::string(31, 'n')), Str(36, std::string(2047, 'd')) }));
    EXPECT_EQ(host.events[1].record,
        Record(2068, { I32(4, 1), I32(8, 2), I32(12, 3), Str(16, std::string(2047, 'u')), I32(2064, 4) }));
}

TEST(PageScriptFunctions, a_text_is_cut_inside_a_multi_byte_sequence)
{
    // 30 ASCII bytes, then U+4E2D (3 bytes in UTF-8): the field keeps one of them.
    const std::u16string text = std::u16string(30, u'a') + u"\u4e2d";
    RecordingScriptHost host;
    CPageScriptFunctions::Call(host, u"js_openbag", { u"1", text });
    ASSERT_EQ(host.events.size(), 1u);
    // The text takes 33 bytes in UTF-8 and the field keeps 31. The last one kept is the first byte
    // of the three-byte character, at offset 38, and byte 39 remains as the terminator.
    const std::string expected = std::string(30, 'a') + "\xe4";
    EXPECT_EQ(host.events[0].record, Record(40, { I32(4, 1), Str(8, expected) }));
}

TEST(PageScriptFunctions, texts_are_sent_as_utf8)
{
    RecordingScriptHost host;
    CPageScriptFunctions::Call(host, u"log", { u"\u00e9t\u00e9 \u4e2d" });
    ASSERT_EQ(host.events.size(), 1u);
    // A hex escape runs on for as long as hex digits follow. The t and the blank end the escapes
    // here; a letter from a to f in their place would be swallowed.
    EXPECT_EQ(host.events[0].record, Record(2052, { Str(4, "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad") }));
}

TEST(PageScriptFunctions, names_match_exactly_and_case_sensitively)
{
    for (const char16_t* name : { u"js_close", u"JS_CLOSE", u"js_close ", u"Log", u"log ", u" log",
             u"js_entergam", u"js_entergamex", u"", u"slotlikeresult" }) {
        RecordingScriptHost host;
        host.hParent = 0;
        // The result is 1 for an unknown name too, so only the empty lists of events and scripts
        // show that nothing was matched.
        EXPECT_EQ(CPageScriptFunctions::Call(host, name, { u"1" }), 1);
        EXPECT_TRUE(host.events.empty()) << WideToUtf8(name);
        EXPECT_TRUE(host.scripts.empty()) << WideToUtf8(name);
    }
}

TEST(PageScriptFunctions, three_functions_log_their_values_as_unsigned_decimals)
{
    LogCapture log;
    RecordingScriptHost host;
    // The height of -1 is logged as 4294967295, its 32 bits read as unsigned. The game id of -1
    // further down shows the same for 64 bits.
    CPageScriptFunctions::Call(host, u"onnewwindow", { u"800", u"-1", u"40", u"http://a.test/", u"2" });
    CPageScriptFunctions::Call(
        host, u"js_newwindow", { u"4660", u"800", u"600", u"40", u"http://b.test/", u"3" });
    CPageScriptFunctions::Call(
        host, u"js_showreportwnd", { u"640", u"480", u"30", u"http://c.test/", u"-1" });
    // This call and the next one write no log line of their own, which the comparison of the
    // complete list confirms.
    CPageScriptFunctions::Call(host, u"js_entergame", { u"5" });
    CPageScriptFunctions::Call(host, u"log", { u"hello" });
    EXPECT_EQ(log.Lines(),
        (std::vector<std::string> {
            "onnewwindow, width=800, height=4294967295, caption=40, url=http://a.test/, showtype=2",
            "js_onnewwindow, parent_wnd=4660, width=800, height=600, caption=40, url=http://b.test/, "
            "showtype=3",
            "js_showreportwnd, width=640, height=480, caption=30, url=http://c.test/, "
            "gameid=18446744073709551615",
        }));
}

TEST(PageScriptFunctions, getcurtime_answers_the_page_with_the_server_time_in_quotes)
{
    LogCapture log;
    // Both values are global to the process, so they are saved here and put back before the
    // checks, where a failure can no longer leave them changed.
    const uint32_t savedTime = GetProcessSettings().dwServerTime;
    const uint32_t savedTick = dwStartTick;
    GetProcessSettings().dwServerTime = 1000;
    // 2500 ms count as 2 whole seconds, which gives 1002. The odd half second leaves the call
    // about 500 ms before the answer would become 1003.
    dwStartTick = GetTickCount() - 2500; // running for 2.5 seconds
    RecordingScriptHost host;
    CPageScriptFunctions::Call(host, u"js_getcurtime", { u"ignored" });
    GetProcessSettings().dwServerTime = savedTime;
    dwStartTick = savedTick;

    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.scripts, std::vector<std::string> { "web_getservertime(\"1002\")" });
    EXPECT_EQ(log.LinesWith("web_getservertime").size(), 1u);
}

TEST(PageScriptFunctions, the_server_time_absorbs_a_wrap_of_the_tick_counter)
{
    const uint32_t savedTime = GetProcessSettings().dwServerTime;
    const uint32_t savedTick = dwStartTick;
    GetProcessSettings().dwServerTime = 1000;
    // The start lies ahead of the current tick, as it does after the counter has wrapped. Unsigned
    // subtraction still gives the elapsed 2147483648 ms, and dividing by 1000 leaves 2147483
    // seconds to add to 1000.
    dwStartTick = GetTickCount() + 0x80000000u; // half the counter ago: 2147483 s
    const uint32_t now = CPageScriptFunctions::ServerTimeNow();
    GetProcessSettings().dwServerTime = savedTime;
    dwStartTick = savedTick;
    EXPECT_EQ(now, 1000u + 0x80000000u / 1000);
}

TEST(PageScriptArguments, reads_beyond_the_list_as_zero_and_empty)
{
    const std::vector<std::u16string> list { u"5" };
    const CPageScriptArguments args(list);
    EXPECT_TRUE(args.Has(0));
    EXPECT_FALSE(args.Has(1));
    EXPECT_EQ(args.Int(3), 0);
    EXPECT_EQ(args.Int64(3), 0);
    // Filled with a visible character, so that a write by Text, even of a single terminator, would
    // show.
    char field[4] = { 'x', 'x', 'x', 'x' };
    args.Text(3, field, sizeof field);
    EXPECT_EQ(std::string(field, 4), "xxxx"); // a missing text leaves the zeroed field alone
}

} // namespace
