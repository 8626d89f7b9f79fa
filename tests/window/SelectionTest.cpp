// The X selections as other programs see them and as the layer reads them:
// CLIPBOARD and PRIMARY served and read with xclip on the other side,
// Chinese and big texts, and owners that answer badly or never. The
// selections belong to the whole X server, so these run on the screen
// server, one at a time.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "WindowTestSupport.h"
#include "tests/support/SilentSelectionOwner.h"
#include "tests/support/XclipOwner.h"

#include "platform/window/ClipboardServer.h"
#include "platform/window/SelectionReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using winx::ClipboardServer;
using winx::ReadSelectionText;
using winx::SelectionText;
using winx::XSelection;

const std::string kChinese = "\xe4\xb8\xad\xe6\x96\x87 \xe5\xa4\x8d\xe5\x88\xb6 copy"; // 中文 复制 copy

void XclipOwns(const char* selection, const std::string& text)
{
    ::XclipOwns(selection, text, testing::TempDir() + "/xclip-input");
}

TEST(Selections, serve_clipboard_and_primary_apart_with_html_when_the_page_copied_markup)
{
    ASSERT_TRUE(ClipboardServer::Instance().Publish(
        XSelection::Clipboard, SelectionText { kChinese, "<b>\xe4\xb8\xad\xe6\x96\x87</b> copy" }));
    ASSERT_TRUE(ClipboardServer::Instance().Publish(XSelection::Primary, SelectionText { "selected", {} }));

    EXPECT_EQ(RunCommand("xclip -o -selection clipboard"), kChinese);
    EXPECT_EQ(RunCommand("xclip -o -selection clipboard -t text/html"), "<b>\xe4\xb8\xad\xe6\x96\x87</b> copy");
    EXPECT_EQ(RunCommand("xclip -o -selection primary"), "selected");
    std::string clipboardTargets = RunCommand("xclip -o -selection clipboard -t TARGETS");
    std::string primaryTargets = RunCommand("xclip -o -selection primary -t TARGETS");
    EXPECT_NE(clipboardTargets.find("text/html"), std::string::npos);
    EXPECT_NE(clipboardTargets.find("UTF8_STRING"), std::string::npos);
    EXPECT_EQ(primaryTargets.find("text/html"), std::string::npos) << "plain text offers no markup";
    EXPECT_NE(primaryTargets.find("UTF8_STRING"), std::string::npos);
}

TEST(Selections, are_read_from_another_owner_chinese_included)
{
    struct Case {
        const char* xclipName;
        XSelection selection;
        std::string text;
    };
    const Case cases[] = {
        { "clipboard", XSelection::Clipboard, kChinese },
        { "primary", XSelection::Primary, "\xe9\x80\x89\xe4\xb8\xad primary" },
        { "clipboard", XSelection::Clipboard, "" },
        // Bigger than one request: xclip sends it in INCR pieces.
        { "clipboard", XSelection::Clipboard, std::string(3 << 20, 'x') + kChinese },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xclipName) + ", " + std::to_string(c.text.size()) + " bytes");
        XclipOwns(c.xclipName, c.text);
        std::optional<std::string> read = ReadSelectionText(c.selection, std::chrono::seconds(10));
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(*read == c.text) << read->substr(0, 80);
    }
}

TEST(Selections, read_our_own_text_until_another_program_takes_the_selection)
{
    ASSERT_TRUE(ClipboardServer::Instance().Publish(XSelection::Primary, SelectionText { "ours", {} }));
    EXPECT_EQ(ReadSelectionText(XSelection::Primary), "ours");
    XclipOwns("primary", "theirs");
    EXPECT_EQ(ReadSelectionText(XSelection::Primary), "theirs");
}

TEST(Selections, read_nothing_but_return_when_the_owner_never_answers)
{
    // The owner takes the selection from us, then ignores every request:
    // the read gives up at its time-out instead of waiting for ever.
    SilentSelectionOwner owner("CLIPBOARD");
    EXPECT_EQ(ReadSelectionText(XSelection::Clipboard, std::chrono::milliseconds(200)), std::nullopt);
    // A later owner that answers is read as usual.
    XclipOwns("clipboard", "after the silent one");
    EXPECT_EQ(ReadSelectionText(XSelection::Clipboard), "after the silent one");
}

} // namespace
