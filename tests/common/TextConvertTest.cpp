#include "common/TextConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

// The code page is read once, at the first conversion; this runs before main,
// so "ANSI" is CP936 in this whole test program (the INI tests rely on it too).
const bool g_bCodePageSet = setenv("ZUMBRA_ANSI_CODEPAGE", "936", 1) == 0;

const std::string GBK_ZHONGWEN = "\xd6\xd0\xce\xc4"; // 中文 in CP936
const std::string UTF8_ZHONGWEN = "\xe4\xb8\xad\xe6\x96\x87";

} // namespace

TEST(TextConvert, the_ansi_code_page_comes_from_the_environment_setting)
{
    ASSERT_TRUE(g_bCodePageSet);
    EXPECT_EQ(AnsiCodePage(), "CP936");
}

TEST(TextConvert, chinese_text_round_trips_through_every_encoding)
{
    EXPECT_EQ(AnsiToWide(GBK_ZHONGWEN), u"中文");
    EXPECT_EQ(WideToAnsi(u"中文"), GBK_ZHONGWEN);
    EXPECT_EQ(Utf8ToWide(UTF8_ZHONGWEN), u"中文");
    EXPECT_EQ(WideToUtf8(u"中文"), UTF8_ZHONGWEN);
    EXPECT_EQ(AnsiToUtf8("ab" + GBK_ZHONGWEN), "ab" + UTF8_ZHONGWEN);
    EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
}

TEST(TextConvert, characters_outside_the_code_page_get_a_stand_in_and_the_rest_survives)
{
    // No emoji and no Hangul in CP936; one stand-in per character, not per UTF-16 unit.
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");
    EXPECT_EQ(WideToAnsi(u"x\uD55Cy"
                         u"中"),
        "x?y\xd6\xd0");
}

TEST(TextConvert, a_utf8_process_locale_does_not_change_the_stand_ins)
{
    // The X input method switches the process's LC_CTYPE to UTF-8 while it
    // opens, and conversions on other threads must not notice: iconv's
    // transliteration, which follows LC_CTYPE, would give "o" for "ő" there.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const std::string underUtf8 = WideToAnsi(u"a\u0151b\u00f1");
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_EQ(underUtf8, "a?b?");
    EXPECT_EQ(WideToAnsi(u"a\u0151b\u00f1"), "a?b?");
}

TEST(TextConvert, invalid_input_is_replaced_not_dropped_wholesale)
{
    EXPECT_EQ(Utf8ToWide("a\xffz"), u"a\uFFFDz");
    EXPECT_EQ(WideToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"z"), "a\xef\xbf\xbdz");
    EXPECT_EQ(Utf8ToWide("ab\xe4\xb8"), u"ab\uFFFD");
}

TEST(TextConvert, empty_text_and_text_after_a_nul_give_nothing)
{
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(WideToUtf8(u""), "");
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(WideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
}

// Regression: the best-fit transliteration was asked for on the wrong side
// of the conversion, so every character the code page lacks became '?'.
TEST(TextConvert, wide_to_ansi_falls_back_to_best_fit_characters)
{
    const struct {
        std::u16string wide;
        std::string codePage;
        std::string narrow;
    } cases[] = {
        { u"\u201cq\u201d \u2014 caf\u00e9 \u20ac \u2026 \ufb01", "ISO-8859-1", "\"q\" -- caf\xe9 EUR ... fi" },
        { u"\u2018a\u2019 \u4e2d", "ISO-8859-1", "'a' ?" },
        { u"\u201cq\u201d \u00e9", "CP936", "\xa1\xb0q\xa1\xb1 \xa8\xa6" },
        { u"\u20ac \u2122", "ASCII", "EUR (TM)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideToCodePage(c.wide, c.codePage), c.narrow) << c.codePage;
    // Characters without any fitting stand-in still become '?'.
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");
}
