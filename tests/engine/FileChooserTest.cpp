// What a person does with a page's file input on the test screen: the
// engine's own chooser opens (never a silent cancel), lists a folder with
// Chinese names, and a file picked with the mouse, several with Ctrl+click,
// or one typed as a path (xdotool) reaches the page; an input's accept
// lists only matching files until the person asks for all files; Cancel
// leaves the input and the file it had, and the input hears of it.
#include "LoopbackHttpServer.h"
#include "RecordingEngineTest.h"

#include "platform/engine/Cef.h"
#include "platform/engine/chromium/ui/FileChooserWindow.h"
#include "platform/engine/chromium/ui/FileTypeFilter.h"
#include "platform/engine/chromium/ui/FolderListing.h"
#include "platform/engine/chromium/ui/UiText.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "ForeignWindow.h"
#include "ScreenGrab.h"
#include "XKeyboard.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The chooser's titles: the test programs run with the C locale's (English) words.
const std::string kTitleOne = UiText(std::string())(UiWord::OpenFileTitle);
const std::string kTitleMany = UiText(std::string())(UiWord::OpenFilesTitle);

namespace fs = std::filesystem;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char* const kPage = R"HTML(<meta charset=utf-8><body style='margin:0'>
<input type=file id=one style='position:absolute;left:10px;top:10px;width:200px;height:30px'>
<input type=file id=many multiple style='position:absolute;left:10px;top:60px;width:200px;height:30px'>
<input type=file id=images accept='image/*,.csv' style='position:absolute;left:10px;top:110px;width:200px;height:30px'>
<script>
for (const el of [one, many, images]) {
  el.addEventListener('change', () =>
    QCefClient.invokeMethod('files', el.id, Array.from(el.files).map((f) => f.name + ':' + f.size).join('|')));
  el.addEventListener('cancel', () => QCefClient.invokeMethod('cancel', el.id, el.files.length));
}
</script></body>)HTML";

class FileChooserTest : public RecordingEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        char pattern[] = "/tmp/zumbra-chooser-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
        Write("报告.txt", "12345");
        Write("notes.txt", "abc");
        Write("photo.png", "png");
        fs::create_directory(folder + "/子目录");
        Write("子目录/inner.txt", "x");
        // The chooser starts in the home folder: this one.
        setenv("HOME", folder.c_str(), 1);
        RecordingEngineTest::SetUp();
        server.Serve("/files", kPage);
        CefWindowInfo info;
        info.SetAsChild(static_cast<CefWindowHandle>(foreign.parent), CefRect { 0, 0, 400, 300 });
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, client, server.Url("/files"), CefBrowserSettings(), nullptr));
        ASSERT_TRUE(client->WaitForLine("load-end main " + server.Url("/files")));
        view = client->Browser()->GetHost()->GetWindowHandle();
        Sleep(200);
    }
    void TearDown() override
    {
        foreign.Keys({ XK_Escape });
        RecordingEngineTest::TearDown();
        std::error_code error;
        fs::remove_all(folder, error);
    }
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(folder + "/" + name) << content;
    }
    // Clicks the page's input at y and waits for the chooser.
    Window OpenChooser(int y, const std::string& title)
    {
        foreign.Click(foreign.OnScreen(view, 50, y), 1);
        return foreign.TopLevelNamed(title, 5000);
    }
    // The row of the entry `name` in the folder's listing.
    int Row(const std::string& name, const FileTypeFilter& listed = {})
    {
        std::vector<FolderEntry> entries = ListFolder(folder, listed);
        int row = 0;
        while (row < static_cast<int>(entries.size()) && entries[static_cast<size_t>(row)].name != name)
            ++row;
        EXPECT_LT(row, static_cast<int>(entries.size())) << name << " is not listed";
        return row;
    }
    // The screen position of the listed entry `name`.
    std::pair<int, int> Entry(Window chooser, const std::string& name, const FileTypeFilter& listed = {})
    {
        return foreign.OnScreen(
            chooser, 60, FileChooserWindow::kListTop + 1 + Row(name, listed) * FileChooserWindow::kRowHeight + 12);
    }
    std::pair<int, int> Centre(Window chooser, const DialogBox& box)
    {
        return foreign.OnScreen(chooser, box.x + box.width / 2, box.y + box.height / 2);
    }
    // Whether the window gets the keyboard within a few seconds.
    bool HasKeyboard(Window window)
    {
        for (int waited = 0; waited < 5000; waited += 20, Sleep(20)) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == window)
                return true;
        }
        return false;
    }
    // Up to `count` key codes that type nothing.
    std::vector<KeyCode> SpareKeycodes(size_t count)
    {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(display, &low, &high);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
        std::vector<KeyCode> spare;
        for (int code = high; code >= low && spare.size() < count; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - low) * perCode + i] == NoSymbol;
            if (empty)
                spare.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
        return spare;
    }
    bool Gone(const std::string& title)
    {
        for (int waited = 0; waited < 3000; waited += 20, Sleep(20))
            if (!foreign.TopLevelNamed(title))
                return true;
        return false;
    }

    ForeignWindow foreign;
    Display* const display = foreign.display;
    LoopbackHttpServer server;
    CefWindowHandle view = 0;
    std::string folder;
};

TEST_F(FileChooserTest, a_file_picked_with_the_mouse_reaches_the_page)
{
    Window chooser = OpenChooser(25, kTitleOne);
    ASSERT_NE(chooser, 0u) << "no chooser: the input was cancelled";
    Sleep(300);
    ScreenGrab::Grab(display, chooser).SavePng("file-chooser.png");
    foreign.Click(Entry(chooser, "报告.txt"), 1);
    Sleep(100);
    foreign.Click(Centre(chooser, FileChooserWindow::OpenBox()), 1);
    EXPECT_TRUE(client->WaitForText("s:files,s:one,s:报告.txt:5"));
    EXPECT_TRUE(Gone(kTitleOne));
}

TEST_F(FileChooserTest, ctrl_click_picks_several_files_when_the_input_takes_them)
{
    Window chooser = OpenChooser(75, kTitleMany);
    ASSERT_NE(chooser, 0u);
    Sleep(300);
    foreign.Click(Entry(chooser, "notes.txt"), 1);
    Sleep(600); // two clicks, not a double click
    KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, ctrl, True, 0);
    foreign.Click(Entry(chooser, "报告.txt"), 1);
    XTestFakeKeyEvent(display, ctrl, False, 0);
    XFlush(display);
    Sleep(100);
    foreign.Keys({ XK_Tab, XK_Tab, XK_Return }); // from the list to Open
    EXPECT_TRUE(client->WaitForText("s:files,s:many,s:notes.txt:3|报告.txt:5"));
}

TEST_F(FileChooserTest, a_path_typed_into_the_entry_opens_its_folder_and_chooses_its_file)
{
    Window chooser = OpenChooser(25, kTitleOne);
    ASSERT_NE(chooser, 0u);
    ASSERT_TRUE(HasKeyboard(chooser));
    // The folder's Han letters sit on keys of their own while they are
    // typed: for a letter it finds on no key, xdotool maps one for just the
    // press, and a window that reads the map later reads nothing there.
    std::vector<KeyCode> spare = SpareKeycodes(3);
    ASSERT_EQ(spare.size(), 3u) << "the keyboard map has no free keys";
    KeyRemap zi(display, spare[0], 0x1005b50, 0x1005b50);
    KeyRemap mu(display, spare[1], 0x10076ee, 0x10076ee);
    KeyRemap lu(display, spare[2], 0x1005f55, 0x1005f55);
    // The entry has the focus with its text selected: typing replaces it.
    std::string command = "xdotool type --delay 60 '" + folder + "/子目录'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    foreign.Keys({ XK_Return });
    ASSERT_EQ(std::system("xdotool type --delay 20 'inner.txt'"), 0);
    foreign.Keys({ XK_Return });
    EXPECT_TRUE(client->WaitForText("s:files,s:one,s:inner.txt:1"));
    ASSERT_TRUE(Gone(kTitleOne));
    // The keyboard is back on the input, wherever the pointer is: Space opens it again.
    XTestFakeMotionEvent(display, -1, 1200, 780, 0);
    foreign.Keys({ XK_space });
    EXPECT_NE(foreign.TopLevelNamed(kTitleOne, 5000), 0u);
}

TEST_F(FileChooserTest, an_accept_lists_matching_files_until_all_files_are_asked_for)
{
    const FileTypeFilter images("image/*,.csv");
    // Filtered, photo.png takes the row notes.txt has in the whole folder.
    ASSERT_EQ(Row("photo.png", images), Row("notes.txt"));
    Window chooser = OpenChooser(125, kTitleOne);
    ASSERT_NE(chooser, 0u);
    Sleep(300);
    ScreenGrab::Grab(display, chooser).SavePng("file-chooser-accept.png");
    foreign.Click(Entry(chooser, "photo.png", images), 1);
    Sleep(100);
    foreign.Click(Centre(chooser, FileChooserWindow::OpenBox()), 1);
    EXPECT_TRUE(client->WaitForText("s:files,s:images,s:photo.png:3"));
    ASSERT_TRUE(Gone(kTitleOne));

    chooser = OpenChooser(125, kTitleOne);
    ASSERT_NE(chooser, 0u);
    Sleep(300);
    foreign.Click(Centre(chooser, FileChooserWindow::FilterBox()), 1);
    Sleep(200);
    ScreenGrab::Grab(display, chooser).SavePng("file-chooser-all-files.png");
    foreign.Click(Entry(chooser, "报告.txt"), 1);
    Sleep(100);
    foreign.Click(Centre(chooser, FileChooserWindow::OpenBox()), 1);
    EXPECT_TRUE(client->WaitForText("s:files,s:images,s:报告.txt:5"));
}

TEST_F(FileChooserTest, cancel_leaves_the_input_and_the_file_it_had)
{
    Window chooser = OpenChooser(25, kTitleOne);
    ASSERT_NE(chooser, 0u);
    Sleep(300);
    std::string command = "xdotool type --delay 30 '" + folder + "/notes.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    foreign.Keys({ XK_Return });
    ASSERT_TRUE(client->WaitForText("s:files,s:one,s:notes.txt:3"));
    ASSERT_TRUE(Gone(kTitleOne));
    size_t linesBefore = client->Lines().size();

    chooser = OpenChooser(25, kTitleOne);
    ASSERT_NE(chooser, 0u);
    Sleep(200);
    foreign.Click(Centre(chooser, FileChooserWindow::CancelBox()), 1);
    EXPECT_TRUE(Gone(kTitleOne));
    EXPECT_TRUE(client->WaitForText("s:cancel,s:one,i:1")) << "the input heard of the cancel";
    std::vector<std::string> lines = client->Lines();
    for (size_t i = linesBefore; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("s:files"), std::string::npos) << lines[i];
    client->Browser()->GetMainFrame()->ExecuteJavaScript(
        "QCefClient.invokeMethod('kept', Array.from(one.files).map((f) => f.name).join('|'))", "", 1);
    EXPECT_TRUE(client->WaitForText("s:kept,s:notes.txt"));
    // And the input opens the chooser again.
    EXPECT_NE(OpenChooser(25, kTitleOne), 0u);
}

} // namespace
