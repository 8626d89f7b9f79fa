// Commands as the stand-in sends them: exact record sizes, the stand-in's
// windows in the creation and window-pair records, and the text encodings
// the web process expects (UTF-8 for creation URLs and scripts, the ANSI
// code page for URL and HTML commands).
#include "tools/mainclient/CommandEncoder.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace mainclient;
using namespace commands;

namespace {

// The host area and the parking window have values of their own, so a handle written to the wrong
// field shows up. The top level and the drag window share 0x200001, so these values cannot tell
// those two apart.
StandInHandles Handles()
{
    StandInHandles h;
    h.topLevel = 0x200001;
    h.hostArea = 0x200002;
    h.dragWindow = 0x200001;
    h.parking = 0x200004;
    h.hostWidth = 1008;
    h.hostHeight = 672;
    return h;
}

// A line that does not parse fails the test but yields a default command, so the caller never
// reads an empty optional.
SessionCommand Parsed(const char* line)
{
    auto parsed = ParseSessionLine(line);
    EXPECT_TRUE(parsed.command) << line << ": " << parsed.error;
    return parsed.command.value_or(SessionCommand {});
}

// Copies the bytes that follow the header, since a byte vector promises no alignment for Payload.
// The record must hold at least kHeaderSize plus the payload's size; nothing here checks that, so
// a refused command's empty record must not be passed in.
template<typename Payload> Payload PayloadOf(const std::vector<uint8_t>& record)
{
    Payload payload {};
    std::memcpy(&payload, record.data() + kHeaderSize, sizeof payload);
    return payload;
}

CmdHeader HeaderOf(const std::vector<uint8_t>& record)
{
    CmdHeader header {};
    std::memcpy(&header, record.data(), sizeof header);
    return header;
}

TEST(encoding_commands, gives_each_command_its_code_and_exact_size)
{
    struct Case {
        const char* line;
        uint16_t code;
        uint32_t size;
    } cases[] = {
        { "enable", CMD_SRV_ENABLE_EVENTS, 12 },
        { "create 7 http://a/", CMD_SRV_CREATE, 2096 },
        { "load 7 http://a/", CMD_SRV_LOAD_URL, 2064 },
        { "html 7 <p>x</p>", CMD_SRV_SET_HTML, 11280 },
        { "script 7 go()", CMD_SRV_RUN_SCRIPT, 102416 },
        { "resize 7 0,0,10,10", CMD_SRV_RESIZE, 32 },
        { "back 7", CMD_SRV_GO_BACK, 12 },
        { "forward 7", CMD_SRV_GO_FORWARD, 12 },
        { "reload 7", CMD_SRV_RELOAD, 12 },
        { "stop 7", CMD_SRV_STOP_LOAD, 12 },
        { "lostfocus 7", CMD_SRV_LOST_FOCUS, 12 },
        { "unregister 7", CMD_SRV_UNREGISTER, 12 },
        { "windows", CMD_SRV_SET_WINDOWS, 20 },
        { "finish", CMD_SRV_CLIENT_FINISH, 12 },
    };
    CommandEncoder encoder(AnsiEncoder("UTF-8"), Handles());
    for (const auto& c : cases) {
        EncodedCommand encoded = encoder.Encode(Parsed(c.line));
        // Stops the test before HeaderOf would read from an empty record.
        ASSERT_TRUE(encoded.error.empty()) << c.line << ": " << encoded.error;
        CmdHeader header = HeaderOf(encoded.record);
        EXPECT_EQ(encoded.record.size(), c.size) << c.line;
        EXPECT_EQ(header.dwSize, c.size) << c.line;
        EXPECT_EQ(header.wCmd, c.code) << c.line;
        EXPECT_EQ(header.wFlags, 0) << c.line;
        // Each record must also fit one packet once compressed, even the script record with its
        // 102416 bytes.
        auto compressed = CompressRecord(encoded.record);
        EXPECT_FALSE(compressed.empty());
        EXPECT_LE(compressed.size(), kMaxPacketPayload) << c.line;
    }
}

// A create line without a rectangle gets 0,0 to 1008,672 from Handles, and a caption height of 0.
TEST(encoding_commands, names_the_host_area_and_drag_window_and_defaults_to_the_whole_host_area)
{
    CommandEncoder encoder(AnsiEncoder("UTF-8"), Handles());
    auto whole = PayloadOf<WebCreateInfo>(encoder.Encode(Parsed("create 7 http://a/\xc3\xa9")).record);
    EXPECT_EQ(whole.hParent, 0x200002u);
    EXPECT_EQ(whole.hDragWnd, 0x200001u);
    EXPECT_EQ(whole.rcBrowser.right, 1008);
    EXPECT_EQ(whole.rcBrowser.bottom, 672);
    EXPECT_EQ(whole.captionHeight, 0);
    EXPECT_STREQ(whole.url, "http://a/\xc3\xa9"); // UTF-8 as given

    // The four numbers are left, top, right and bottom: 206 comes back as the bottom itself. Read
    // as a height below the top at 6, it would have given 212.
    auto placed = PayloadOf<WebCreateInfo>(encoder.Encode(Parsed("create 7 x 5,6,105,206 30")).record);
    EXPECT_EQ(placed.rcBrowser.left, 5);
    EXPECT_EQ(placed.rcBrowser.bottom, 206);
    EXPECT_EQ(placed.captionHeight, 30);

    auto pair = PayloadOf<WindowPair>(encoder.Encode(Parsed("windows")).record);
    EXPECT_EQ(pair.hWnd1, 0x200001u);
    EXPECT_EQ(pair.hParkWnd, 0x200004u);
}

// In CP1252 the character sent as the two bytes C3 A9 is the single byte E9, so the URL and the
// HTML get shorter while the script keeps both bytes.
TEST(encoding_commands, writes_url_and_html_in_the_ansi_code_page_and_refuses_what_it_cannot_hold)
{
    CommandEncoder latin(AnsiEncoder("CP1252"), Handles());
    auto url = PayloadOf<UrlInfo>(latin.Encode(Parsed("load 1 http://a/\xc3\xa9")).record);
    EXPECT_STREQ(url.url, "http://a/\xe9");
    auto html = PayloadOf<HtmlInfo>(latin.Encode(Parsed("html 1 <b>\xc3\xa9</b>")).record);
    EXPECT_STREQ(html.html, "<b>\xe9</b>");
    auto script = PayloadOf<ScriptInfo>(latin.Encode(Parsed("script 1 f('\xc3\xa9')")).record);
    EXPECT_STREQ(script.script, "f('\xc3\xa9')"); // scripts stay UTF-8

    // This character has no place in CP1252. The command is refused with an empty record and an
    // error naming the code page, not sent with a substitute character.
    EncodedCommand chinese = latin.Encode(Parsed("load 1 http://a/\xe4\xb8\xad"));
    EXPECT_TRUE(chinese.record.empty());
    EXPECT_NE(chinese.error.find("ANSI code page CP1252"), std::string::npos) << chinese.error;
}

TEST(encoding_commands, cuts_a_text_longer_than_its_field_and_says_so)
{
    CommandEncoder encoder(AnsiEncoder("UTF-8"), Handles());
    SessionCommand load = Parsed("load 1 x");
    // The text is set after parsing, which keeps the long URL out of the session line. Of the 3000
    // bytes 2047 remain, and strlen finding that length shows that a terminating zero follows
    // them. The cut is reported as a warning, and the record is still made.
    load.text = std::string(3000, 'u');
    EncodedCommand encoded = encoder.Encode(load);
    auto url = PayloadOf<UrlInfo>(encoded.record);
    EXPECT_EQ(std::strlen(url.url), 2047u);
    EXPECT_EQ(encoded.warning, "URL cut from 3000 to 2047 bytes");
}

} // namespace
