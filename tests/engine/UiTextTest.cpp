// The words of the engine layer's windows follow the desktop's language.
#include "platform/engine/chromium/ui/UiText.h"

#include <gtest/gtest.h>

namespace {

// Builds a UiText for each language tag in a table, asks it for one word with a host name, and
// compares the answer with the exact expected text.
TEST(UiText, speaks_chinese_on_a_chinese_desktop_and_english_elsewhere)
{
    // Bare zh and zh-SG expect simplified characters like zh-CN, while zh-TW and zh-HK expect
    // traditional ones; an empty tag or ja-JP falls back to English.
    const struct {
        const char* language;
        UiWord word;
        const char* host;
        const char* text;
    } cases[] = {
        { "", UiWord::Ok, "", "OK" },
        { "en-US", UiWord::Cancel, "", "Cancel" },
        { "ja-JP", UiWord::Ok, "", "OK" },
        { "zh-CN", UiWord::Ok, "", "\xe7\xa1\xae\xe5\xae\x9a" }, // 确定
        { "zh", UiWord::Cancel, "", "\xe5\x8f\x96\xe6\xb6\x88" }, // 取消
        { "zh-SG", UiWord::Open, "", "\xe6\x89\x93\xe5\xbc\x80" }, // 打开
        { "zh-TW", UiWord::Ok, "", "\xe7\xa2\xba\xe5\xae\x9a" }, // 確定
        { "zh-HK", UiWord::AllFiles, "", "\xe6\x89\x80\xe6\x9c\x89\xe6\xaa\x94\xe6\xa1\x88" }, // 所有檔案
        { "", UiWord::HostSays, "example.test:8080", "example.test:8080 says" },
        { "", UiWord::EmbeddedPageSays, "a.test", "An embedded page at a.test says" },
        { "zh-CN", UiWord::HostSays, "example.test", "example.test \xe6\x98\xbe\xe7\xa4\xba" }, // 显示
        { "zh-CN", UiWord::ThisPageSays, "", "\xe6\xad\xa4\xe7\xbd\x91\xe9\xa1\xb5\xe6\x98\xbe\xe7\xa4\xba" },
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, so the message names the row by its
    // language and the word's number.
    for (const auto& c : cases)
        EXPECT_EQ(UiText(c.language)(c.word, c.host), c.text)
            << c.language << " " << static_cast<int>(c.word);
}

} // namespace
