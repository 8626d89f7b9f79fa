/*
 * Runs lists of arguments through the parser and compares the settings field by field. Each table
 * row starts from fresh settings, so fields a row leaves out are checked against their defaults
 * too. Both ids must be non-zero for a line to be accepted. The second test covers the scan that
 * picks out the two switches and leaves the ids alone.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// The rows fill this by position, so the order of the members is part of the table. Trailing
// members a row omits keep the defaults given here.
struct Expected {
    bool bAccepted;
    uint32_t dwProcessId = 0;
    uint32_t dwThreadId = 0;
    uint16_t wPort = 0;
    std::u16string strPath {};
    uint32_t dwServerTime = 0;
    uint8_t bInternalStaff = 0;
    uint8_t bIntranet = 0;
};

} // namespace

// A refused line leaves both ids at 0, even when one was valid as in "-proc=12" alone, yet the
// intranet switch is still recorded.
TEST(ParseCommandLine, every_rule_of_the_table)
{
    // Numbers behind the less obvious rows: -5 wraps to 2^32 - 5 = 0xFFFFFFFB, and port 70000
    // becomes 70000 - 65536 = 4464. An argument counts only up to 259 characters, so after the 6
    // of "-path=" 253 remain for the value. In "-proc=2-thr=9" the process rule takes the whole
    // argument and its number stops at the second dash, so the thread id stays 1.
    const struct {
        const char* name;
        std::vector<std::u16string> arguments;
        Expected expected;
    } cases[] = {
        { "no arguments", {}, { false } },
        { "only the process id", { u"-proc=12" }, { false } },
        { "upper case", { u"-PROC=12", u"-THR=34" }, { true, 12, 34 } },
        { "slash forms", { u"/proc=12", u"/thr=34", u"/port=9100" }, { true, 12, 34, 9100 } },
        { "digits then text", { u"-proc=12abc", u"-thr=1" }, { true, 12, 1 } },
        { "no digits", { u"-proc=abc", u"-thr=1" }, { false } },
        { "blanks and sign", { u"-proc= +7", u"-thr=1" }, { true, 7, 1 } },
        { "negative id", { u"-proc=-5", u"-thr=1" }, { true, 0xFFFFFFFBu, 1 } },
        { "zero thread", { u"-proc=5", u"-thr=0" }, { false } },
        { "port cut to 16 bits", { u"-proc=1", u"-thr=1", u"-port=70000" }, { true, 1, 1, 4464 } },
        { "huge number clamps", { u"-proc=99999999999", u"-thr=1" }, { true, 2147483647u, 1 } },
        { "path lower-cased", { u"-proc=1", u"-thr=1", u"-path=C:\\Games\\X" },
            { true, 1, 1, 0, u"c:\\games\\x" } },
        { "marker anywhere", { u"-proc=1", u"x-thr=7" }, { true, 1, 7 } },
        { "last time wins", { u"-proc=1", u"-thr=1", u"-time=5", u"-time=6" }, { true, 1, 1, 0, u"", 6 } },
        { "singlepro has no effect", { u"-proc=1", u"-thr=1", u"-singlepro=1" }, { true, 1, 1 } },
        { "first rule wins", { u"-thr=1", u"-proc=2-thr=9" }, { true, 2, 1 } },
        { "staff needs the whole argument", { u"-NeiBuRenYuan=1", u"-proc=1", u"-thr=1" }, { true, 1, 1 } },
        { "staff switch", { u"/neiburenyuan", u"-proc=1", u"-thr=1" }, { true, 1, 1, 0, u"", 0, 1 } },
        { "intranet substring", { u"-neiwangdizhi=1" }, { false, 0, 0, 0, u"", 0, 0, 1 } },
        { "intranet upper case", { u"-NEIWANGDIZHI", u"-proc=1", u"-thr=1" },
            { true, 1, 1, 0, u"", 0, 0, 1 } },
        { "unknown arguments ignored", { u"--foo", u"bar", u"-proc=1", u"-thr=1" }, { true, 1, 1 } },
        { "value past 259 characters is cut",
            { u"-proc=1", u"-thr=1", u"-path=" + std::u16string(300, u'a') },
            { true, 1, 1, 0, std::u16string(253, u'a') } },
        { "marker past 259 characters is not seen", { u"-proc=1", std::u16string(259, u'x') + u"-thr=1" },
            { false } },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    for (const auto& c : cases) {
        ProcessSettings settings;
        EXPECT_EQ(ParseArguments(c.arguments, settings), c.expected.bAccepted) << c.name;
        EXPECT_EQ(settings.dwMainProcessId, c.expected.dwProcessId) << c.name;
        EXPECT_EQ(settings.dwMainThreadId, c.expected.dwThreadId) << c.name;
        EXPECT_EQ(settings.wChannelPort, c.expected.wPort) << c.name;
        EXPECT_EQ(settings.strPath, c.expected.strPath) << c.name;
        EXPECT_EQ(settings.dwServerTime, c.expected.dwServerTime) << c.name;
        EXPECT_EQ(settings.bInternalStaff, c.expected.bInternalStaff) << c.name;
        EXPECT_EQ(settings.bIntranet, c.expected.bIntranet) << c.name;
    }
}

TEST(ScanLogSwitches, sets_only_the_two_switches_with_the_same_rule_order)
{
    ProcessSettings settings;
    // The ids given here are valid, so the zeros expected below show that the scan ignores them
    // rather than failing to read them.
    ScanLogSwitches({ u"-proc=1", u"-thr=2", u"-NeiBuRenYuan", u"-port=3-neiwangdizhi" }, settings);
    EXPECT_EQ(settings.bInternalStaff, 1);
    EXPECT_EQ(settings.bIntranet, 0); // "-port=" handles that argument first
    EXPECT_EQ(settings.dwMainProcessId, 0u);
    EXPECT_EQ(settings.dwMainThreadId, 0u);
}
