// What a person does with the keyboard in a browser window, with real X key
// events (XTest) on the test X server: typing with Shift, the named keys,
// another layout's letters, a held key, Caps Lock and Num Lock, the editing
// shortcuts of a Linux desktop browser, and Tab moving the focus. The page reports what it saw.
#include "PageWindowTest.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>

#include <cstdio>
#include <thread>

namespace {

// Every key event as type|key|code|keyCode|location|repeat|shift|ctrl|alt|meta.
constexpr char kKeyLog[] = R"(<body style='margin:0'>
<input id=i style='width:280px;height:30px'><input id=j><input id=k>
<textarea id=t style='width:280px;height:80px'></textarea>
<script>
const report = (...args) => QCefClient.invokeMethod(...args);
const describe = (e) => [e.type, e.key, e.code, e.keyCode, e.location, e.repeat,
  e.shiftKey, e.ctrlKey, e.altKey, e.metaKey].join('|');
for (const type of ['keydown', 'keypress', 'keyup'])
  addEventListener(type, (e) => {
    report('key', describe(e));
    if (window.quiet && type === 'keydown') e.preventDefault();
  }, true);
// F2 reports the focused field: its value and selection, after every key before it.
addEventListener('keydown', (e) => {
  if (e.key !== 'F2') return;
  e.preventDefault();
  const f = document.activeElement;
  report('field', f.id + '|' + JSON.stringify(f.value) + '|' + f.selectionStart + '|' + f.selectionEnd);
}, true);
addEventListener('focusin', (e) => report('focus', e.target.id));
</script></body>)";

// Each test starts with the page loaded, the click done and field i focused. A test then presses
// keys and checks what the page sent back, either key by key with Saw or as a whole with F2 and
// FieldBecomes. F2 goes through the same keyboard path as the keys before it, so its report shows
// the field after they have had their effect.
class KeyboardTest : public PageWindowTest {
protected:
    void SetUp() override
    {
        PageWindowTest::SetUp();
        window = Open(client, "/keys", kKeyLog, CefRect { 0, 0, 300, 200 });
        // A fatal failure in SetUp keeps the test body from running, so no test presses keys
        // without a window.
        ASSERT_NE(window, 0u);
        // A click in the first field gives the window the keyboard.
        Click(window, 100, 15);
        ASSERT_TRUE(client->WaitForText("s:focus,s:i"));
    }
    // Sets the focused field up: id, value, caret or selection.
    void Field(const std::string& id, const std::string& value, int start, int end)
    {
        // The value goes into the script as it is, so callers pass a script literal with its own
        // quotes, such as 'ab'. The selection is set last because assigning a value moves the
        // caret. The step number is new for each call, so the wait below can't be met by the ready
        // message of an earlier call.
        Run("{const f = document.getElementById('" + id + "'); f.focus(); f.value = " + value
            + "; f.setSelectionRange(" + std::to_string(start) + "," + std::to_string(end)
            + "); QCefClient.invokeMethod('ready', " + std::to_string(++m_step) + ")}");
        ASSERT_TRUE(client->WaitForText("s:ready,i:" + std::to_string(m_step)));
    }
    // What the focused field holds after the keys so far.
    testing::AssertionResult FieldBecomes(const std::string& shown)
    {
        // The text to find has the form id|value|start|end with the value as JSON, for example
        // i|"A!b"|3|3. The field is reported only on F2, so a caller taps F2 first.
        if (client->WaitForText("s:field,s:" + shown))
            return testing::AssertionSuccess();
        std::string seen;
        // Keeps the last matching line, so a failure shows the newest field report and not one
        // from an earlier step.
        for (const std::string& line : client->Lines())
            if (line.find("s:field,") != std::string::npos)
                seen = line;
        return testing::AssertionFailure() << "the last field seen: " << seen;
    }
    // Sets the field up, presses the row's keys and checks the field.
    void Edit(const struct Shortcut& row);
    // The event may be cut short after any bar: tests that don't care about the modifier flags
    // leave them off the end.
    bool Saw(const std::string& event) { return client->WaitForText("s:key,s:" + event); }

    CefWindowHandle window = 0;
    int m_step = 0;
    // Starts at 1 for the load done by SetUp; a test that reloads the page raises it before it
    // waits for the next load.
    int m_loads = 1;
};

TEST_F(KeyboardTest, typing_with_shift_gives_the_shifted_key_its_position_and_the_shift_state)
{
    keys.Tap(XK_a, { XK_Shift_L });
    keys.Tap(XK_1, { XK_Shift_L });
    keys.Type("b");
    keys.Tap(XK_F2);
    // Location 1 is the left one of a pair of keys; the shift flag is already true in the press of
    // Shift itself.
    EXPECT_TRUE(Saw("keydown|Shift|ShiftLeft|16|1|false|true|false|false|false"));
    EXPECT_TRUE(Saw("keydown|A|KeyA|65|0|false|true|false|false|false"));
    EXPECT_TRUE(Saw("keypress|A|KeyA|65|0|false|true|false|false|false"));
    // Shift changes only the key, from 1 to !. The code Digit1 and the key code 49 stay those of
    // the unshifted digit.
    EXPECT_TRUE(Saw("keydown|!|Digit1|49|0|false|true|false|false|false"));
    EXPECT_TRUE(Saw("keyup|b|KeyB|66|0|false|false|false|false|false"));
    // Shift no longer counts as held in its own release, so the flag is false here while it was
    // true in the press.
    EXPECT_TRUE(Saw("keyup|Shift|ShiftLeft|16|1|false|false|false|false|false"));
    EXPECT_TRUE(FieldBecomes(R"(i|"A!b"|3|3)"));
}

struct NamedKey {
    KeySym keysym;
    const char* seen; // key|code|keyCode|location
};

TEST_F(KeyboardTest, named_keys_reach_the_page_with_their_key_code_key_code_and_location)
{
    // With quiet set the page cancels the default action of each keydown. Otherwise rows of the
    // table would disturb the later ones: Tab would move the focus and F5 would reload the page,
    // which also drops its state.
    Run("window.quiet = true");
    const NamedKey table[] = {
        { XK_Return, "Enter|Enter|13|0" },
        { XK_Tab, "Tab|Tab|9|0" },
        { XK_BackSpace, "Backspace|Backspace|8|0" },
        { XK_Delete, "Delete|Delete|46|0" },
        { XK_Escape, "Escape|Escape|27|0" },
        { XK_Left, "ArrowLeft|ArrowLeft|37|0" },
        { XK_Up, "ArrowUp|ArrowUp|38|0" },
        { XK_Right, "ArrowRight|ArrowRight|39|0" },
        { XK_Down, "ArrowDown|ArrowDown|40|0" },
        { XK_Home, "Home|Home|36|0" },
        { XK_End, "End|End|35|0" },
        { XK_Prior, "PageUp|PageUp|33|0" },
        { XK_Next, "PageDown|PageDown|34|0" },
        { XK_Insert, "Insert|Insert|45|0" },
        { XK_F5, "F5|F5|116|0" },
        { XK_space, " |Space|32|0" },
        { XK_minus, "-|Minus|189|0" },
        { XK_Shift_R, "Shift|ShiftRight|16|2" },
        { XK_Control_R, "Control|ControlRight|17|2" },
        { XK_Alt_L, "Alt|AltLeft|18|1" },
        { XK_Super_L, "Meta|MetaLeft|91|1" },
        { XK_KP_Add, "+|NumpadAdd|107|3" },
        { XK_KP_Enter, "Enter|NumpadEnter|13|3" },
    };
    for (const NamedKey& row : table) {
        keys.Tap(row.keysym);
        // The release is checked because cancelling a keydown suppresses the keypress but not the
        // keyup. The closing bar ends the location field, and the flags after it are left open
        // since they differ for the modifier keys.
        EXPECT_TRUE(Saw(std::string("keyup|") + row.seen + "|")) << row.seen;
    }
}

TEST_F(KeyboardTest, a_key_of_another_layout_gives_its_letter_with_the_us_position_and_key_code)
{
    // The key code is looked up before the remap, while the key still carries XK_a. Inside the
    // block the key is pressed by this code, as its keysym is then a Cyrillic one.
    KeyCode a = XKeysymToKeycode(display, XK_a);
    {
        KeyRemap cyrillic(display, a, XK_Cyrillic_ef, XK_Cyrillic_EF);
        // X clients hear of a new key mapping through an event of its own, so the browser gets a
        // moment to take it in before the press.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeKeyEvent(display, a, True, 0);
        XTestFakeKeyEvent(display, a, False, 0);
        XFlush(display);
        // The letter comes from the layout, the code from the key's place on the keyboard. The key
        // code is 65, that of the US letter A in the same place.
        EXPECT_TRUE(Saw("keydown|ф|KeyA|65|0|false|false|false|false|false"));
    }
    keys.Tap(XK_F2);
    EXPECT_TRUE(FieldBecomes(R"(i|"ф"|1|1)"));
}

TEST_F(KeyboardTest, a_held_key_repeats_as_presses_marked_repeat)
{
    // The server repeats a held key after its delay; a short one for the test.
    unsigned delay = 0;
    unsigned interval = 0;
    // The old rate is kept to be put back below: it belongs to the X server and would outlast this
    // test.
    XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
    // Repeats start after 100 ms and then come every 30 ms. Holding the key for 250 ms leaves room
    // for about five of them, at 100, 130, 160, 190 and 220 ms, so a slow machine still gets at
    // least one.
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 100, 30);
    keys.Press(XK_r);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    keys.Release(XK_r);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    // Waits until the server has handled the restored rate, not just until the request is queued.
    XSync(display, False);
    // The first press must not be marked as a repeat; the ones after it must.
    EXPECT_TRUE(Saw("keydown|r|KeyR|82|0|false|"));
    EXPECT_TRUE(Saw("keydown|r|KeyR|82|0|true|"));
}

// Turns a lock key on for its life, and off again at its end.
class LockOn {
public:
    LockOn(const XKeyboard& keys, KeySym lock)
        : m_keys(keys)
        , m_lock(lock)
    {
        // A tap flips the lock and doesn't set it, so the lock has to be off when the object is
        // made. The lock state is the server's, and one left on would change the keys of later
        // tests.
        m_keys.Tap(m_lock);
    }
    ~LockOn() { m_keys.Tap(m_lock); }

private:
    // Held by reference and used in the destructor, so the keyboard has to outlive this object.
    const XKeyboard& m_keys;
    KeySym m_lock;
};

TEST_F(KeyboardTest, caps_lock_and_num_lock_change_the_keys_and_show_in_get_modifier_state)
{
    // A second listener reports the lock states, which the key log doesn't carry. Its closing
    // message shows that it is in place before the first key is pressed.
    Run("addEventListener('keydown', (e) => QCefClient.invokeMethod('locks', e.key + '|' "
        "+ e.getModifierState('CapsLock') + '|' + e.getModifierState('NumLock')), true);"
        "QCefClient.invokeMethod('listening')");
    ASSERT_TRUE(client->WaitForText("s:listening"));
    {
        LockOn caps(keys, XK_Caps_Lock);
        keys.Type("q");
        EXPECT_TRUE(client->WaitForText("s:locks,s:Q|true|false"));
        // Caps Lock gives the capital Q while the shift flag stays false, unlike a Q typed with
        // Shift.
        EXPECT_TRUE(Saw("keydown|Q|KeyQ|81|0|false|false|false|false|false"));
    }
    // The block's end has tapped Caps Lock again, so the same key now gives a small q with both
    // locks off.
    keys.Type("q");
    EXPECT_TRUE(client->WaitForText("s:locks,s:q|false|false"));
    {
        LockOn num(keys, XK_Num_Lock);
        // The keypad's 1 key types 1 with Num Lock on, is End without.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_KP_End), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_KP_End), False, 0);
        XFlush(display);
        EXPECT_TRUE(client->WaitForText("s:locks,s:1|false|true"));
        // The keypad key keeps its code Numpad1 and location 3 in both states. Num Lock changes
        // its key and key code: 1 and 97 with it, End and 35 without.
        EXPECT_TRUE(Saw("keydown|1|Numpad1|97|3|false|"));
    }
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_KP_End), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_KP_End), False, 0);
    XFlush(display);
    EXPECT_TRUE(Saw("keydown|End|Numpad1|35|3|false|"));
    keys.Tap(XK_F2);
    // The last keypad press typed nothing: as End it only moved the caret, which was already at 3,
    // behind Q, q and 1.
    EXPECT_TRUE(FieldBecomes(R"(i|"Qq1"|3|3)"));
}

TEST_F(KeyboardTest, tab_and_shift_tab_move_the_focus_without_typing_a_tab)
{
    keys.Tap(XK_Tab);
    EXPECT_TRUE(client->WaitForText("s:focus,s:j"));
    keys.Tap(XK_Tab);
    EXPECT_TRUE(client->WaitForText("s:focus,s:k"));
    // Focus on j was already reported by the first Tab, so waiting for that message again would
    // prove nothing. The field report after F2 shows where the focus is now, and the empty value
    // shows that no tab was typed.
    keys.Tap(XK_Tab, { XK_Shift_L });
    keys.Tap(XK_F2);
    EXPECT_TRUE(FieldBecomes(R"(j|""|0|0)"));
}

struct Shortcut {
    const char* what;
    const char* field; // i (one line) or t (several)
    const char* value; // as script
    int start;
    int end;
    // The steps run in order, and each one presses and releases its own held keys, so a modifier
    // does not carry over to the next step.
    std::vector<std::pair<KeySym, std::vector<KeySym>>> keys; // key, held
    const char* result; // value|selectionStart|selectionEnd
    // What a copy or cut in the row puts on the desktop's clipboard; the
    // row goes on once it is there, as a person's paste comes after a copy.
    const char* copied = nullptr;
};

// The text of the desktop's CLIPBOARD, as another program reads it.
std::string DesktopClipboard()
{
    std::string text;
    // A separate process asks for the selection, so the text has to have really left the browser.
    // Error output is dropped: with nothing on the clipboard the result is an empty text.
    FILE* xclip = popen("xclip -o -selection clipboard 2>/dev/null", "r");
    if (!xclip)
        return text;
    char buffer[256];
    // fgets takes at most 255 characters at a time, so a longer text is put together from pieces.
    while (fgets(buffer, sizeof buffer, xclip))
        text += buffer;
    pclose(xclip);
    return text;
}

// Runs one row from start to end: sets the field, plays the steps, taps F2 and compares the report
// with the row's result. Modifiers go down in their listed order and come up in reverse, as with a
// hand on the keyboard.
void KeyboardTest::Edit(const Shortcut& row)
{
    SCOPED_TRACE(row.what);
    Field(row.field, row.value, row.start, row.end);
    for (const auto& [key, held] : row.keys) {
        for (KeySym modifier : held)
            keys.Press(modifier);
        keys.Tap(key);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            keys.Release(*it);
        if (row.copied && (key == XK_c || key == XK_x)) {
            // Looks every 50 ms, for up to 60 rounds, and stops as soon as the text is there. Rows
            // in a table copy different texts, so what an earlier row left behind doesn't end the
            // wait.
            for (int waited = 0; waited < 3000 && DesktopClipboard() != row.copied; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(DesktopClipboard(), row.copied) << row.what;
        }
    }
    keys.Tap(XK_F2);
    EXPECT_TRUE(FieldBecomes(std::string(row.field) + "|" + row.result)) << row.what;
}

TEST_F(KeyboardTest, the_editing_shortcuts_of_a_linux_desktop_browser_edit_the_field)
{
    const KeySym ctrl = XK_Control_L;
    const KeySym shift = XK_Shift_L;
    // The raw strings keep \n as two characters, which is how JSON shows a line break. Positions
    // count it as one: l1, l2 and l3 with two breaks make 8, and the second line starts at 3.
    // Ctrl+Right from 0 stops at 3, the end of "one", not at the next word. In the cut row "abc"
    // loses its a, and pasting at the end gives "bca".
    const Shortcut table[] = {
        { "Shift+PageDown selects to the end", "t", "'l1\\nl2\\nl3'", 0, 0, { { XK_Next, { shift } } },
            R"("l1\nl2\nl3"|0|8)" },
        { "Shift+PageUp selects to the start", "t", "'l1\\nl2\\nl3'", 8, 8, { { XK_Prior, { shift } } },
            R"("l1\nl2\nl3"|0|8)" },
        { "Shift+Down selects a line", "t", "'l1\\nl2\\nl3'", 0, 0, { { XK_Down, { shift } } },
            R"("l1\nl2\nl3"|0|3)" },
        { "Enter breaks the line", "t", "'ab'", 1, 1, { { XK_Return, {} } }, R"("a\nb"|2|2)" },
        { "Ctrl+A selects all", "i", "'one two three'", 13, 13, { { XK_a, { ctrl } }, { XK_x, {} } },
            R"("x"|1|1)" },
        { "Shift+Home selects to the start", "i", "'one two three'", 13, 13,
            { { XK_Home, { shift } }, { XK_BackSpace, {} } }, R"(""|0|0)" },
        { "Shift+End selects to the end", "i", "'one two three'", 0, 0, { { XK_End, { shift } } },
            R"("one two three"|0|13)" },
        { "Shift+Left selects a character", "i", "'one two three'", 13, 13,
            { { XK_Left, { shift } }, { XK_Left, { shift } }, { XK_Delete, {} } }, R"("one two thr"|11|11)" },
        { "Ctrl+Left moves by a word", "i", "'one two three'", 13, 13, { { XK_Left, { ctrl } } },
            R"("one two three"|8|8)" },
        { "Ctrl+Right moves by a word", "i", "'one two three'", 0, 0, { { XK_Right, { ctrl } } },
            R"("one two three"|3|3)" },
        { "Ctrl+Backspace deletes a word", "i", "'one two three'", 13, 13, { { XK_BackSpace, { ctrl } } },
            R"("one two "|8|8)" },
        { "Ctrl+Delete deletes a word", "i", "'one two three'", 0, 0, { { XK_Delete, { ctrl } } },
            R"(" two three"|0|0)" },
        { "Ctrl+C and Ctrl+V copy and paste", "i", "'ab'", 0, 2,
            { { XK_c, { ctrl } }, { XK_End, {} }, { XK_v, { ctrl } } }, R"("abab"|4|4)", "ab" },
        { "Ctrl+X cuts", "i", "'abc'", 0, 1, { { XK_x, { ctrl } }, { XK_End, {} }, { XK_v, { ctrl } } },
            R"("bca"|3|3)", "a" },
        { "Shift+Insert pastes", "i", "'cd'", 0, 2,
            { { XK_c, { ctrl } }, { XK_End, {} }, { XK_Insert, { shift } } }, R"("cdcd"|4|4)", "cd" },
    };
    // The rows share one page; Edit sets value and selection anew, so a row doesn't build on the
    // text of the one before.
    for (const Shortcut& row : table)
        Edit(row);
}

// The undo history is the page's, one for all its fields: each case starts
// on a fresh page.
TEST_F(KeyboardTest, undo_and_redo_follow_ctrl_z_ctrl_shift_z_and_ctrl_y)
{
    const KeySym ctrl = XK_Control_L;
    // One Ctrl+Z takes back both a and b, because typing in a row forms a single undo step.
    const Shortcut table[] = {
        { "Ctrl+Z undoes", "i", "''", 0, 0, { { XK_a, {} }, { XK_b, {} }, { XK_z, { ctrl } } }, R"(""|0|0)" },
        { "Ctrl+Shift+Z redoes", "i", "''", 0, 0,
            { { XK_q, {} }, { XK_z, { ctrl } }, { XK_z, { ctrl, XK_Shift_L } } }, R"("q"|1|1)" },
        { "Ctrl+Y redoes", "i", "''", 0, 0, { { XK_q, {} }, { XK_z, { ctrl } }, { XK_y, { ctrl } } },
            R"("q"|1|1)" },
    };
    for (const Shortcut& row : table) {
        client->Browser()->Reload();
        // The count grows with each reload: the first row waits for the second load, the next for
        // the third. Waiting for just any load would be met by the old page, and the keys could go
        // to a document about to vanish.
        ASSERT_TRUE(client->WaitForCount("load-end main " + server.Url("/keys"), ++m_loads));
        Edit(row);
    }
}

TEST_F(KeyboardTest, the_keyboard_handler_sees_each_press_with_its_modifiers_and_character_before_the_page)
{
    keys.Tap(XK_a, { XK_Shift_L });
    // The release comes after both handler calls for the press, so once the page has reported it
    // their lines can be counted without another wait.
    EXPECT_TRUE(Saw("keyup|A|KeyA|65|0|false|true|"));
    // rawkeydown (0) of A with Shift (bit 1), then its character (3).
    EXPECT_GE(client->Count("pre-key 0 65 mods 2 char 65 native 38"), 1);
    EXPECT_GE(client->Count("pre-key 3 65 mods 2 char 65 native 38"), 1);
}

} // namespace
