/*
 * Turns one page dialog request into a window and gives back exactly one answer. The constructor
 * lays out the content, centres the window and takes the keyboard; window messages then change the
 * focus, the typed text or the suppress choice, and each such change redraws the whole dialog.
 * Every way to end it goes through Finish, which hands over the answer but leaves the window open
 * until it is closed or this object is destroyed.
 */
#include "platform/engine/chromium/JsDialogWindow.h"

#include "platform/engine/CefBase.h"
#include "platform/engine/chromium/ui/DialogParts.h"
#include "platform/window/WinApi.h"

#include <algorithm>

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineDialog";
using DialogParts::Button;
using DialogParts::kAccent;
using DialogParts::kBorder;
using DialogParts::kFieldBorder;
using DialogParts::Ring;

// Lists only the controls the content shows, in Tab order. Accept is always last, so the list is
// never empty: an alert without cancel label or suppress choice gives just Accept, a full prompt
// gives Field, Suppress, Cancel, Accept.
std::vector<JsDialogLayout::Part> FocusOrder(const JsDialogContent& content)
{
    using Part = JsDialogLayout::Part;
    std::vector<Part> order;
    if (content.hasField)
        order.push_back(Part::Field);
    if (content.offerSuppress)
        order.push_back(Part::Suppress);
    if (!content.cancelLabel.empty())
        order.push_back(Part::Cancel);
    order.push_back(Part::Accept);
    return order;
}

} // namespace

// When the window cannot be opened, done runs with a declined answer before the constructor
// returns, so the callback must not rely on the caller already holding this object.
JsDialogWindow::JsDialogWindow(
    const JsDialogContent& content, HWND browserWindow, std::function<void(const Answer&)> done)
    : m_content(content)
    , m_layout(content)
    , m_focus(FocusOrder(content), content.hasField ? Part::Field : Part::Accept)
    , m_input(CefString(content.fieldText).ToString16())
    , m_done(std::move(done))
{
    POINT at = DialogParts::CentredOver(browserWindow, m_layout.width, m_layout.height);
    HWND owner = DialogParts::OwnerOf(browserWindow);
    std::u16string title = CefString(content.title).ToString16();
    if (Open(kClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, at.x, at.y, m_layout.width,
            m_layout.height, owner))
        SetFocus(m_hwnd);
    else
        Finish(false);
}

void JsDialogWindow::BringForward()
{
    SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetFocus(m_hwnd);
}

// An unanswered dialog counts as declined; after an earlier answer Finish does nothing here.
JsDialogWindow::~JsDialogWindow()
{
    Close();
    Finish(false);
}

LRESULT JsDialogWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A copy, because WM_DESTROY clears m_hwnd while the default handling below still needs the
    // handle.
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_LBUTTONUP: {
        Part part = m_layout.At(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // Focus moves to the clicked control first, and the control acts only if Set returns true.
        if (part != Part::None && m_focus.Set(part))
            Activate(part);
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        OnKey(wParam);
        break;
    case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        break;
    case WM_CLOSE:
        Finish(false);
        // Returning here skips the default handling, which would destroy the window.
        return 0;
    case WM_DESTROY:
        m_hwnd = 0;
        Finish(false);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void JsDialogWindow::OnKey(WPARAM key)
{
    switch (key) {
    case VK_TAB:
        m_focus.Tab(GetKeyState(VK_SHIFT) < 0);
        Paint();
        break;
    case VK_RETURN:
        // Enter accepts from the field and the suppress box too; only Cancel turns it into a
        // decline.
        Finish(m_focus.Current() != Part::Cancel);
        break;
    case VK_ESCAPE:
        Finish(false);
        break;
    case VK_SPACE:
        // In the field a space is text and arrives through OnChar.
        if (m_focus.Current() != Part::Field)
            Activate(m_focus.Current());
        break;
    case VK_BACK:
        if (m_focus.Current() == Part::Field && !m_input.empty()) {
            // A character outside the BMP is two units.
            bool pair = m_input.size() >= 2 && (m_input.back() & 0xFC00) == 0xDC00;
            // For example U+1F600 is D83D DE00: DE00 masked with FC00 is DC00, so both units go
            // and no lone surrogate stays behind.
            m_input.resize(m_input.size() - (pair ? 2 : 1));
            Paint();
        }
        break;
    default:
        break;
    }
}

void JsDialogWindow::OnChar(char16_t unit)
{
    // Control characters (Tab, Enter, Backspace, Escape) are keys above.
    if (m_focus.Current() != Part::Field || unit < 0x20 || unit == 0x7f)
        return;
    m_input.push_back(unit);
    Paint();
}

void JsDialogWindow::Activate(Part part)
{
    switch (part) {
    case Part::Suppress:
        m_suppress = !m_suppress;
        Paint();
        break;
    case Part::Cancel:
        Finish(false);
        break;
    case Part::Accept:
        Finish(true);
        break;
    case Part::Field:
        Paint();
        break;
    case Part::None:
        break;
    }
}

void JsDialogWindow::Render(TextPainter& painter) const
{
    const JsDialogLayout& l = m_layout;
    painter.Fill(0, 0, l.width, l.height, 0xffffff);
    painter.Frame(0, 0, l.width, l.height, kBorder);
    painter.Text(l.title.x, l.title.y, m_content.title, JsDialogLayout::TitleStyle());
    if (l.message.height > 0)
        painter.Text(l.message.x, l.message.y, m_content.message, JsDialogLayout::MessageStyle());
    Part focused = m_focus.Current();
    if (m_content.hasField) {
        bool active = focused == Part::Field;
        painter.Frame(l.field.x, l.field.y, l.field.width, l.field.height, active ? kAccent : kFieldBorder,
            active ? 2 : 1);
        TextStyle style = JsDialogLayout::LabelStyle();
        style.width = l.field.width - 12;
        style.wrap = false;
        std::string text = CefString(m_input).ToString();
        TextExtent extent = painter.Text(l.field.x + 6, l.field.y + 6, text, style);
        if (active) {
            // Text wider than the field leaves the caret at the inner right edge: with a field 300
            // wide, text 400 wide puts it at 6 + 288 = 294.
            int caret = l.field.x + 6 + std::min(extent.width, style.width);
            painter.Fill(caret, l.field.y + 5, 1, l.field.height - 10, 0x202124);
        }
    }
    if (m_content.offerSuppress) {
        const DialogBox& box = l.suppressBox;
        painter.Frame(box.x, box.y, box.width, box.height, m_suppress ? kAccent : kFieldBorder);
        if (m_suppress)
            painter.Fill(box.x + 3, box.y + 3, box.width - 6, box.height - 6, kAccent);
        int labelX = l.rightToLeft ? l.suppress.x : box.x + box.width + 8;
        painter.Text(labelX, l.suppress.y, m_content.suppressLabel, JsDialogLayout::LabelStyle());
        if (focused == Part::Suppress)
            Ring(painter, l.suppress);
    }
    if (!m_content.cancelLabel.empty()) {
        Button(painter, l.cancel, m_content.cancelLabel, false);
        if (focused == Part::Cancel)
            Ring(painter, l.cancel);
    }
    Button(painter, l.accept, m_content.acceptLabel, true);
    if (focused == Part::Accept)
        Ring(painter, l.accept);
}

void JsDialogWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(m_layout.width, m_layout.height);
    Render(painter);
    painter.Show(m_hwnd);
}

void JsDialogWindow::Finish(bool accepted)
{
    if (!m_done)
        return;
    // The callback is taken out before it runs, so a nested Finish, such as from the window being
    // destroyed inside it, returns at once. No member is touched after the call.
    auto done = std::move(m_done);
    m_done = nullptr;
    Answer answer;
    answer.accepted = accepted;
    answer.text = m_content.hasField && accepted ? CefString(m_input).ToString() : std::string();
    // Reported for a declined dialog as well, unlike the text, which is empty unless a prompt was
    // accepted.
    answer.suppressFurther = m_suppress;
    done(answer);
}
