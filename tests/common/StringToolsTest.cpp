/*
 * Pins how the UTF-16 string helpers treat their edge cases: empty text and pieces, unusual
 * blanks, replacements that contain the searched text, and letter case.
 */
#include "common/StringTools.h"

#include <gtest/gtest.h>

using Pieces = std::vector<std::u16string>;

TEST(StringTools, split_cuts_at_the_separator_trims_and_keeps_empty_pieces)
{
    const struct {
        std::u16string text;
        std::u16string separator;
        Pieces expected;
    } cases[] = {
        { u"a|b", u"|", { u"a", u"b" } },
        { u" a | b ", u"|", { u"a", u"b" } },
        { u"a|", u"|", { u"a", u"" } },
        { u"", u"|", { u"" } },
        { u"a\u0001b|c", u"|", { u"a", u"b", u"c" } },
        { u"a::b", u"::", { u"a", u"b" } },
        { u"/x/zumbrahomepage|/x/zumbrahomepage/20210110151500", u"|",
            { u"/x/zumbrahomepage", u"/x/zumbrahomepage/20210110151500" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.text, c.separator), c.expected);
}

TEST(StringTools, trim_removes_the_whole_space_set_but_not_zero_width_space)
{
    EXPECT_EQ(TrimString(u"\u3000\u3000"), u"");
    EXPECT_EQ(TrimString(u""), u"");
    // U+200B stays at both ends, whereas U+200C in the next check is stripped like a blank.
    EXPECT_EQ(TrimString(u"\u200Bx\u200B"), u"\u200Bx\u200B");
    EXPECT_EQ(TrimString(u"\u200C\t x y\u00A0\u2028\r\n"), u"x y");
}

TEST(StringTools, replace_all_starts_at_the_position_and_does_not_rescan_the_replacement)
{
    // nStart is an index into the text: from 2, the X at 1 stays and the X at 3 goes, so "aXbXc"
    // becomes "aXbc". An empty search string changes nothing.
    const struct {
        std::u16string text, find, replacement;
        size_t nStart;
        std::u16string expected;
    } cases[] = {
        { u"aXbXc", u"X", u"--", 0, u"a--b--c" },
        { u"aXbXc", u"X", u"XX", 0, u"aXXbXXc" },
        { u"aXbXc", u"X", u"", 2, u"aXbc" },
        { u"aXb", u"X", u"Y", 3, u"aXb" },
        { u"aXb", u"", u"Y", 0, u"aXb" },
    };
    // Copied by value because ReplaceAll edits its first argument in place and the table is const.
    for (auto c : cases) {
        ReplaceAll(c.text, c.find, c.replacement, c.nStart);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(StringTools, compare_no_case_orders_like_an_ordinal_comparison_ignoring_ascii_case)
{
    EXPECT_EQ(CompareNoCase(u"/Data/LOG", u"/data/log"), 0);
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_GT(CompareNoCase(u"abcd", u"ABC"), 0);
    EXPECT_NE(CompareNoCase(u"\u00C9", u"\u00E9"), 0);
}
