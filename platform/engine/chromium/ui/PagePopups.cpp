/*
 * Turns a page's pop-up reports into native windows and carries the result back to the frame that
 * asked. OnPageReport checks the report, closes what is showing, remembers the frame and builds a
 * list or a picker, whose callback comes from AnswerLater. That callback posts a task which sends
 * the answer through Answer, destroys the window and gives the focus back. A serial number, raised
 * for each pop-up and by Close, makes late answers from a replaced pop-up fall away. TakeKey
 * serves lists that leave the keyboard with the page.
 */
#include "platform/engine/chromium/ui/PagePopups.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/ChromiumEngine.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/ui/ColourPickerWindow.h"
#include "platform/engine/chromium/ui/DatePickerWindow.h"
#include "platform/engine/chromium/ui/PickerScript.h"
#include "platform/engine/chromium/ui/PopupListWindow.h"
#include "platform/engine/chromium/ui/PopupScript.h"
#include "platform/window/WinApi.h"

#include <algorithm>

namespace {

// Entries past this many are dropped, which bounds the list a page can make the layer build.
constexpr size_t kMaxItems = 1000;

int IntField(const Json& object, const char* key, int fallback)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return fallback;
    double value = it->get<double>();
    return value > -1e6 && value < 1e6 ? static_cast<int>(value) : fallback;
}

bool BoolField(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string TextField(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<PopupListWindow::Item> Items(const Json& call)
{
    std::vector<PopupListWindow::Item> items;
    auto it = call.find("items");
    if (it == call.end() || !it->is_array())
        return items;
    for (const Json& entry : *it) {
        if (items.size() == kMaxItems)
            break;
        if (entry.is_object())
            items.push_back({ TextField(entry, "t"), BoolField(entry, "d"), BoolField(entry, "g") });
    }
    return items;
}

} // namespace

PagePopups::PagePopups(ChromiumBrowser& browser)
    : m_browser(browser)
{
}

// Defined here, where the window classes are complete, because the header only forward-declares
// them and unique_ptr needs the full type to delete.
PagePopups::~PagePopups() = default;

void PagePopups::OnPageReport(const Json& call, CefRefPtr<ChromiumFrame> frame)
{
    const std::string kind = TextField(call, "kind");
    if (kind == "close") {
        Close();
        return;
    }
    if (kind != "select" && kind != "list" && kind != "picker")
        return;
    HWND view = m_browser.GetWindowHandle();
    if (!view)
        return;
    // The report's box is relative to the view, so its corner is moved to screen coordinates: with
    // the view's client area at 300,200, a box at 20,40 sized 100 by 24 becomes 320,240 to
    // 420,264. Negative sizes count as zero.
    POINT at { IntField(call, "x", 0), IntField(call, "y", 0) };
    ClientToScreen(view, &at);
    PopupPlacement placement;
    placement.element = { at.x, at.y, at.x + std::max(IntField(call, "w", 0), 0),
        at.y + std::max(IntField(call, "h", 0), 0) };
    placement.pixelSize = IntField(call, "px", 13);
    placement.rightToLeft = BoolField(call, "rtl");
    placement.takesKeyboard = kind != "list";
    if (kind == "picker") {
        Close();
        m_frame = frame;
        ShowPicker(call, placement);
        return;
    }
    std::vector<PopupListWindow::Item> items = Items(call);
    // Checked before Close, so a report without usable entries leaves the current pop-up alone.
    if (items.empty())
        return;
    // Close must come before the new frame is stored, since it clears m_frame, and before
    // AnswerLater, since it raises the serial that the new callback has to match.
    Close();
    m_frame = frame;
    auto answer = AnswerLater();
    m_window = std::make_unique<PopupListWindow>(
        std::move(items), IntField(call, "sel", -1), placement, [answer](int index) {
            // Index 3 is sent as ["popup#pick",[3]] and a dismissal, -1, as ["popup#closed",[]].
            answer(index >= 0 ? Json::array({ PopupScript::kPickName, Json::array({ index }) })
                              : Json::array({ PopupScript::kClosedName, Json::array() }));
        });
}

void PagePopups::ShowPicker(const Json& call, const PopupPlacement& placement)
{
    auto answer = AnswerLater();
    // An empty value means dismissed, so the page hears the closed name instead of a value.
    auto done = [answer](const std::string& value) {
        answer(!value.empty() ? Json::array({ PickerScript::kValueName, Json::array({ value }) })
                              : Json::array({ PopupScript::kClosedName, Json::array() }));
    };
    const std::string type = TextField(call, "type");
    if (type == "color") {
        m_colours = std::make_unique<ColourPickerWindow>(TextField(call, "value"), placement, done);
    } else if (type == "date" || type == "week" || type == "datetime-local") {
        DateInputValue input(type, TextField(call, "value"), TextField(call, "min"), TextField(call, "max"),
            TextField(call, "step"));
        // Named in the page's language, or the desktop's where the page names none.
        std::string lang = TextField(call, "lang");
        if (lang.empty())
            lang = ChromiumEngine::Instance().PageLocale();
        m_calendar = std::make_unique<DatePickerWindow>(
            input, CalendarNames(lang), placement, Calendar::Today(), done);
    } else {
        // No window exists for this type, but the page is still told that its picker closed.
        done(std::string());
    }
}

std::function<void(Json)> PagePopups::AnswerLater()
{
    // The callback holds a counted reference, so the browser, and the PagePopups reached through
    // it, can still be used when the posted task runs.
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    unsigned serial = ++m_serial;
    return [browser, serial](Json call) {
        // The window is still on the stack here; the answer and its end
        // come afterwards, unless another pop-up took its place.
        CefPostTask(TID_UI, CefCreateClosureTask([browser, serial, call] {
            PagePopups& popups = browser->Popups();
            if (popups.m_serial != serial)
                return;
            // A pop-up that still has the keyboard hands it back to the page,
            // whatever window the pointer is over; one dismissed by a click
            // elsewhere leaves it where it went.
            const bool refocus = popups.HasKeyboard();
            // The focus was read above because HasKeyboard compares against windows that are
            // destroyed below.
            popups.Answer(call);
            popups.m_window.reset();
            popups.m_calendar.reset();
            popups.m_colours.reset();
            HWND view = browser->GetWindowHandle();
            if (refocus && view)
                SetFocus(view);
        }));
    };
}

bool PagePopups::TakeKey(const Json& params)
{
    const int code = IntField(params, "windowsVirtualKeyCode", 0);
    const std::string type = TextField(params, "type");
    // Once a key press was taken, its repeats and other events are taken as well, up to and
    // including its keyUp, even if the list has gone by then. The page thus never sees half a
    // keystroke: Escape dismisses the list and its release stays here.
    if (code != 0 && code == m_swallowing) {
        if (type == "keyUp")
            m_swallowing = 0;
        return true;
    }
    if (!m_window || m_window->TakesKeyboard() || (type != "keyDown" && type != "rawKeyDown"))
        return false;
    switch (code) {
    case VK_DOWN:
    case VK_UP:
        m_window->Move(code == VK_DOWN ? 1 : -1);
        break;
    case VK_RETURN:
        // With nothing highlighted, Enter goes on to the page as an ordinary key.
        if (!m_window->PickHighlighted())
            return false;
        break;
    case VK_ESCAPE:
        m_window->Dismiss();
        break;
    default:
        return false;
    }
    m_swallowing = code;
    return true;
}

bool PagePopups::HasKeyboard() const
{
    // The null test matters because a pop-up without a window would otherwise equal "no focus".
    HWND focused = GetFocus();
    return focused
        && ((m_window && m_window->Window() == focused) || (m_calendar && m_calendar->Window() == focused)
            || (m_colours && m_colours->Window() == focused));
}

void PagePopups::Answer(const Json& call)
{
    if (!m_frame)
        return;
    // The dumped JSON array serves as apply's argument list, so the name and its arguments arrive
    // as separate parameters. The leading && skips the call in a document that lacks the receive
    // function.
    std::string code = std::string("window.") + RendererScript::kReceiveFunction + "&&window."
        + RendererScript::kReceiveFunction + ".apply(null," + call.dump() + ")";
    m_browser.Evaluate(m_frame, code, std::string(), 1);
    // Dropping the frame limits each pop-up to one answer.
    m_frame = nullptr;
}

// Sends nothing to the page. Raising the serial disowns answers already posted, which would
// otherwise act on the next pop-up.
void PagePopups::Close()
{
    ++m_serial;
    m_window.reset();
    m_calendar.reset();
    m_colours.reset();
    m_frame = nullptr;
}
