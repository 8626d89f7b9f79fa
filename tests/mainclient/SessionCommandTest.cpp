// The session language of the stand-in: what each line becomes, and the
// errors a person sees for lines it does not understand.
#include "tools/mainclient/SessionCommand.h"

#include <gtest/gtest.h>

using namespace mainclient;

namespace {

// Each test hands one line of text to ParseSessionLine and examines the ParsedLine that comes
// back, which holds a command, an error or neither. Two tables carry the bulk: GoodLine rows list
// the basic fields a line must produce, and BadLine rows list a part of the error it must cause.
// Optional parts such as rectangles, captions, area names and wait filters don't fit the first
// table and have tests of their own. No program is started and no file is read, so a new verb can
// be covered by adding a row.
struct GoodLine {
    const char* line;
    SessionVerb verb;
    // 0 for verbs that take no object id.
    uint32_t objId;
    const char* text;
    // 0 for verbs that don't wait; expect-exit without a time gets kDefaultWaitMs, and sleep
    // stores its duration here.
    int timeoutMs;
    // The expected exit code for expect-exit and the signal for kill; 0 otherwise.
    int number;
};

class a_session_line : public testing::TestWithParam<GoodLine> { };

TEST_P(a_session_line, parses_into_its_command)
{
    const GoodLine& c = GetParam();
    ParsedLine parsed = ParseSessionLine(c.line);
    // Checked first so that a refused line prints its own error message instead of a bare missing
    // command.
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_TRUE(parsed.command);
    EXPECT_EQ(parsed.command->verb, c.verb);
    EXPECT_EQ(parsed.command->objId, c.objId);
    EXPECT_EQ(parsed.command->text, c.text);
    EXPECT_EQ(parsed.command->timeoutMs, c.timeoutMs);
    EXPECT_EQ(parsed.command->number, c.number);
}

// Several rows pin down edge cases. Leading and trailing blanks go, but the two spaces inside the
// html text stay; a carriage return at the end is dropped, so files with Windows line ends work.
// "@page.html" is passed on as written, not read by the parser. 4294967295 is the largest 32-bit
// id. A plain "kill" means signal 9, and "expect-exit" accepts a negative code.
INSTANTIATE_TEST_SUITE_P(lines, a_session_line,
    testing::Values(GoodLine { "enable", SessionVerb::Enable, 0, "", 0, 0 },
        GoodLine { "  create 7 http://x/a.html", SessionVerb::Create, 7, "http://x/a.html", 0, 0 },
        GoodLine { "load 7 zumbrane://open?x=1", SessionVerb::Load, 7, "zumbrane://open?x=1", 0, 0 },
        GoodLine { "html 2 <p>two  words</p>  ", SessionVerb::Html, 2, "<p>two  words</p>", 0, 0 },
        GoodLine { "html 2 @page.html", SessionVerb::Html, 2, "@page.html", 0, 0 },
        GoodLine { "script 1 answer('ok', 1 + 2)", SessionVerb::Script, 1, "answer('ok', 1 + 2)", 0, 0 },
        GoodLine { "back 3", SessionVerb::Back, 3, "", 0, 0 },
        GoodLine { "unregister 4294967295", SessionVerb::Unregister, 4294967295u, "", 0, 0 },
        GoodLine { "lostfocus 1\r", SessionVerb::LostFocus, 1, "", 0, 0 },
        GoodLine { "sleep 250", SessionVerb::Sleep, 0, "", 250, 0 },
        GoodLine { "screenshot out/demo.png", SessionVerb::Screenshot, 0, "out/demo.png", 0, 0 },
        GoodLine { "expect-exit -1", SessionVerb::ExpectExit, 0, "", kDefaultWaitMs, -1 },
        GoodLine { "expect-exit 0 7000", SessionVerb::ExpectExit, 0, "", 7000, 0 },
        GoodLine { "kill", SessionVerb::Kill, 0, "", 0, 9 },
        GoodLine { "kill 15", SessionVerb::Kill, 0, "", 0, 15 },
        GoodLine { "finish", SessionVerb::Finish, 0, "", 0, 0 },
        GoodLine { "clear", SessionVerb::Clear, 0, "", 0, 0 },
        GoodLine { "destroy", SessionVerb::Destroy, 0, "", 0, 0 },
        GoodLine { "destroy side", SessionVerb::Destroy, 0, "side", 0, 0 },
        GoodLine { "quit", SessionVerb::Quit, 0, "", 0, 0 }));

TEST(a_session_line_with_a_rectangle, carries_it_and_the_caption)
{
    // The four numbers are left, top, right and bottom, not a position and a size: 330 is the
    // right edge, which makes the area 320 wide. The caption height follows as a separate word.
    auto create = ParseSessionLine("create 5 about:blank 10,20,330,260 32").command;
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->rect);
    EXPECT_EQ(create->rect->left, 10);
    EXPECT_EQ(create->rect->top, 20);
    EXPECT_EQ(create->rect->right, 330);
    EXPECT_EQ(create->rect->bottom, 260);
    EXPECT_EQ(create->caption, 32);

    // Without the optional parts both members stay empty, so later code can tell "not given" from
    // a zero rectangle or a caption of 0.
    auto plain = ParseSessionLine("create 5 about:blank").command;
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->rect);
    EXPECT_FALSE(plain->caption);

    // The URL itself contains "in=1" as the end of "login=1"; only a separate word that starts
    // with in= may name the area. The area may also follow the rectangle with no caption between
    // them.
    auto inArea = ParseSessionLine("create 5 http://a/?login=1 0,0,10,10 in=side").command;
    ASSERT_TRUE(inArea);
    EXPECT_EQ(inArea->text, "http://a/?login=1");
    EXPECT_EQ(inArea->parent, "side");
    EXPECT_TRUE(inArea->rect);
    EXPECT_FALSE(inArea->caption);
    // The area name may come straight after the URL, with no rectangle.
    auto onlyArea = ParseSessionLine("create 5 x in=side").command;
    ASSERT_TRUE(onlyArea);
    EXPECT_EQ(onlyArea->parent, "side");
    EXPECT_FALSE(onlyArea->rect);

    // For "area" the name being defined goes into text; parent is for the area a create line
    // refers to.
    auto area = ParseSessionLine("area side 640,40,1000,700").command;
    ASSERT_TRUE(area && area->rect);
    EXPECT_EQ(area->text, "side");
    EXPECT_EQ(area->rect->right, 1000);

    // Negative edges are legal input and must reach the command unchanged.
    auto resize = ParseSessionLine("resize 5 0,0,-1,100").command;
    ASSERT_TRUE(resize && resize->rect);
    EXPECT_EQ(resize->rect->right, -1);
}

TEST(a_wait_line, names_its_event_by_name_or_code_with_optional_id_and_timeout)
{
    auto byName = ParseSessionLine("wait CMD_CLIENT_LOAD_END 7 3000").command;
    ASSERT_TRUE(byName);
    // The event is a variant: a numeric code for records from the web process, a string for local
    // events. std::get throws if the parser chose the other kind, which fails the test.
    EXPECT_EQ(std::get<uint16_t>(byName->filter.event), commands::CMD_CLIENT_LOAD_END);
    EXPECT_EQ(byName->filter.objId, 7u);
    EXPECT_EQ(byName->timeoutMs, 3000);

    // A code given as a number ends up the same as its name. With the id left out, the filter's id
    // is empty rather than 0, since 0 is an id that events really carry.
    auto byCode = ParseSessionLine("wait 1040").command;
    ASSERT_TRUE(byCode);
    EXPECT_EQ(std::get<uint16_t>(byCode->filter.event), commands::CMD_CLIENT_JS_ENTERGAME);
    EXPECT_FALSE(byCode->filter.objId);
    EXPECT_EQ(byCode->timeoutMs, kDefaultWaitMs);

    // The star leaves the id empty too; it is needed as a placeholder when a timeout follows.
    auto anyId = ParseSessionLine("wait CMD_CLIENT_CONNECTED * 500").command;
    ASSERT_TRUE(anyId);
    EXPECT_FALSE(anyId->filter.objId);
    EXPECT_EQ(anyId->timeoutMs, 500);

    // Conditions may follow the id directly, in which case the default timeout applies. Quotes
    // hold a value with blanks together and are removed; "^=" asks for a prefix where "=" asks for
    // the whole value.
    auto fields = ParseSessionLine("wait 258 7 title=\"Zumbra Lobby\" id^=7").command;
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->timeoutMs, kDefaultWaitMs);
    ASSERT_EQ(fields->filter.fields.size(), 2u);
    EXPECT_EQ(fields->filter.fields[0].key, "title");
    EXPECT_EQ(fields->filter.fields[0].value, "Zumbra Lobby");
    EXPECT_FALSE(fields->filter.fields[0].prefix);
    EXPECT_EQ(fields->filter.fields[1].key, "id");
    EXPECT_EQ(fields->filter.fields[1].value, "7");
    EXPECT_TRUE(fields->filter.fields[1].prefix);

    // The value ends in "=" itself, so the condition must be split at its first operator: key
    // "text", value "servertime=".
    auto timedFields = ParseSessionLine("wait CMD_CLIENT_LOG * 300 text^=servertime=").command;
    ASSERT_TRUE(timedFields);
    EXPECT_EQ(timedFields->timeoutMs, 300);
    ASSERT_EQ(timedFields->filter.fields.size(), 1u);
    EXPECT_EQ(timedFields->filter.fields[0].value, "servertime=");

    auto local = ParseSessionLine("wait WM_DELETE_WINDOW").command;
    ASSERT_TRUE(local);
    EXPECT_EQ(std::get<std::string>(local->filter.event), "WM_DELETE_WINDOW");
}

// The third outcome of parsing: callers must not take a missing command for an error. The "#"
// counts after leading blanks and needs no space behind it.
TEST(blank_and_comment_lines, give_neither_a_command_nor_an_error)
{
    for (const char* line : { "", "   ", "# a comment", "  #create 1 x" }) {
        ParsedLine parsed = ParseSessionLine(line);
        EXPECT_FALSE(parsed.command) << line;
        EXPECT_TRUE(parsed.error.empty()) << line;
    }
}

struct BadLine {
    const char* line;
    // Only a part of the message, so its wording can change around it.
    const char* errorPart;
};

class a_wrong_session_line : public testing::TestWithParam<BadLine> { };

TEST_P(a_wrong_session_line, is_refused_with_a_clear_error)
{
    ParsedLine parsed = ParseSessionLine(GetParam().line);
    // Checks both halves: a refused line must not leave a half-filled command beside its error.
    EXPECT_FALSE(parsed.command);
    EXPECT_NE(parsed.error.find(GetParam().errorPart), std::string::npos) << parsed.error;
}

// The wait rows fix the order of the parts. "title=x 300" fails because the timeout must stand
// before the conditions, and "258 title=x" because an id or * must come first. 512 is a number but
// no known event, and CMD_SRV_CREATE is a real command that goes the other way, so neither can be
// waited for. Surplus words are refused, not ignored, as in "back 1 2".
INSTANTIATE_TEST_SUITE_P(lines, a_wrong_session_line,
    testing::Values(BadLine { "jump 1", "unknown command 'jump'" },
        BadLine { "create x http://a", "create: expected an object id" },
        BadLine { "create 1", "create: expected a URL" }, BadLine { "create 1 http://a 1,2,3", "rectangle" },
        BadLine { "create 1 http://a 1,2,3,4 tall", "caption height" },
        BadLine { "create 1 http://a 1,2,3,4 30 more", "unexpected 'more'" },
        BadLine { "back", "back: expected an object id" }, BadLine { "back 1 2", "back: unexpected '2'" },
        BadLine { "html 1", "html: expected a text" }, BadLine { "resize 1 1,2,3,x", "rectangle" },
        BadLine { "wait CMD_CLIENT_NOPE", "unknown event 'CMD_CLIENT_NOPE'" },
        BadLine { "wait 512", "unknown event '512'" }, BadLine { "wait CMD_SRV_CREATE", "unknown event" },
        BadLine { "wait 258 x", "object id or *" }, BadLine { "wait 258 1 soon", "[ID|*] [MS] [FIELD=VALUE" },
        BadLine { "wait 258 1 title=x 300", "[ID|*] [MS] [FIELD=VALUE" },
        BadLine { "wait 258 1 title=\"open", "a closing \"" },
        BadLine { "wait 258 title=x", "an object id or * before field conditions" },
        BadLine { "sleep", "sleep: expected a duration" }, BadLine { "expect-exit", "expected an exit code" },
        BadLine { "enable now", "enable: unexpected 'now'" },
        BadLine { "screenshot", "expected a file name" },
        BadLine { "create 1 x in=", "one area name after in=" }, BadLine { "area side", "rectangle" },
        BadLine { "area", "expected an area name" }, BadLine { "destroy a b", "destroy: unexpected 'b'" }));

} // namespace
