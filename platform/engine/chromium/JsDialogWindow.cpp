#include "platform/engine/chromium/JsDialogWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/window/WinApi.h"

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineDialog";
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 28;
constexpr int kOkLeft = JsDialogWindow::kWidth - 180;
constexpr int kCancelLeft = JsDialogWindow::kWidth - 90;

bool Inside(int x, int y, int left)
{
    return x >= left && x < left + kButtonWidth && y >= JsDialogWindow::kButtonTop
        && y < JsDialogWindow::kButtonTop + kButtonHeight;
}

} // namespace

JsDialogWindow::JsDialogWindow(cef_jsdialog_type_t type, const std::string& message,
    const std::string& defaultPrompt, std::function<void(bool, const std::string&)> done)
    : m_type(type)
    , m_message(message)
    , m_input(CefString(defaultPrompt).ToString16())
    , m_done(std::move(done))
{
    if (Open(kClassName, u"JavaScript", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, kWidth, kHeight))
        SetFocus(m_hwnd);
    else
        Finish(false);
}

JsDialogWindow::~JsDialogWindow()
{
    Close();
    Finish(false);
}

LRESULT JsDialogWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_LBUTTONUP: {
        int x = GET_X_LPARAM(lParam);
        int y = GET_Y_LPARAM(lParam);
        if (Inside(x, y, kOkLeft))
            Finish(true);
        else if (m_type != JSDIALOGTYPE_ALERT && Inside(x, y, kCancelLeft))
            Finish(false);
        break;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            Finish(true);
        else if (wParam == VK_ESCAPE)
            Finish(false);
        break;
    case WM_CHAR:
        if (m_type == JSDIALOGTYPE_PROMPT) {
            if (wParam == 8 && !m_input.empty())
                m_input.pop_back();
            else if (wParam >= 0x20)
                m_input.push_back(static_cast<char16_t>(wParam));
            Paint();
        }
        break;
    case WM_CLOSE:
        Finish(false);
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

void JsDialogWindow::Paint()
{
    TextPainter painter(m_hwnd);
    painter.Fill(0, 0, kWidth, kHeight, false);
    painter.Text(12, 24, m_message);
    if (m_type == JSDIALOGTYPE_PROMPT) {
        painter.Frame(12, 40, kWidth - 24, 26);
        painter.Text(18, 58, CefString(m_input).ToString());
    }
    painter.Frame(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight);
    painter.Text(kOkLeft + 32, kButtonTop + 18, "OK");
    if (m_type != JSDIALOGTYPE_ALERT) {
        painter.Frame(kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight);
        painter.Text(kCancelLeft + 20, kButtonTop + 18, "Cancel");
    }
}

void JsDialogWindow::Finish(bool accepted)
{
    if (!m_done)
        return;
    auto done = std::move(m_done);
    m_done = nullptr;
    done(accepted, m_type == JSDIALOGTYPE_PROMPT && accepted ? CefString(m_input).ToString() : std::string());
}
