// Text in the layer's own windows: every script the product's pages use
// finds a font, long texts wrap in their box, and a right-to-left paragraph
// starts at the right.
#include "platform/engine/chromium/TextPainter.h"

#include <gtest/gtest.h>

namespace {

// The leftmost and rightmost columns with ink in the painter's image.
std::pair<int, int> InkColumns(const TextPainter& painter)
{
    int left = painter.Width();
    int right = -1;
    for (int y = 0; y < painter.Height(); ++y)
        for (int x = 0; x < painter.Width(); ++x)
            if (painter.Pixel(x, y) != 0xffffff) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return { left, right };
}

// Fails on a machine without the CJK or emoji fonts that scripts/setup
// installs: their characters would show as boxes.
TEST(TextPainter, finds_a_font_for_every_script_of_the_products_pages)
{
    const char* texts[] = { "大厅 登录 聊天 举报", "繁體中文", "日本語のテキスト", "한국어",
        "Ελληνικά Кириллица", "مرحبا", "😀🎮🏆" };
    for (const char* text : texts)
        EXPECT_EQ(TextPainter::Measure(text).missingGlyphs, 0) << text;
}

TEST(TextPainter, wraps_a_long_text_over_lines_within_its_box)
{
    TextStyle style;
    style.width = 200;
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "一段很长的中文文字 and words ";
    TextExtent extent = TextPainter::Measure(text, style);
    EXPECT_GT(extent.lines, 3);
    EXPECT_LE(extent.width, 200);
    style.maxLines = 2;
    EXPECT_EQ(TextPainter::Measure(text, style).lines, 2) << "cut after two lines";
    style.wrap = false;
    EXPECT_EQ(TextPainter::Measure(text, style).lines, 1) << "one line, cut with an ellipsis";
}

TEST(TextPainter, starts_a_paragraph_on_the_side_its_direction_says)
{
    TextStyle style;
    style.width = 300;
    struct Case {
        const char* text;
        bool rightToLeft;
    };
    for (const Case& c : { Case { "left to right", false }, Case { "مرحبا بالعالم", true },
             Case { "עברית", true }, Case { "中文", false } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextPainter::IsRightToLeft(c.text), c.rightToLeft);
        TextPainter painter(320, 40);
        painter.Text(10, 10, c.text, style);
        auto [left, right] = InkColumns(painter);
        ASSERT_GE(right, left) << "nothing drawn";
        if (c.rightToLeft)
            EXPECT_GT(left, 150);
        else
            EXPECT_LT(right, 170);
    }
}

TEST(TextPainter, shows_text_that_is_not_utf8_instead_of_dropping_it)
{
    TextExtent extent = TextPainter::Measure(std::string("ok \xff\xfe end"));
    EXPECT_GT(extent.width, TextPainter::Measure("ok").width);
}

} // namespace
