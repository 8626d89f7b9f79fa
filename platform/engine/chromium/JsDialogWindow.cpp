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
    static const bool registered = [] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = &JsDialogWindow::WindowProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    if (registered)
        m_hwnd = CreateWindowExW(0, kClassName, u"JavaScript", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200,
            kWidth, kHeight, 0, nullptr, nullptr, this);
    if (m_hwnd)
        SetFocus(m_hwnd);
    else
        Finish(false);
}

JsDialogWindow::~JsDialogWindow()
{
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        m_hwnd = 0;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    Finish(false);
}

LRESULT JsDialogWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* dialog = reinterpret_cast<JsDialogWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!dialog)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCCREATE)
        dialog->m_hwnd = hwnd;
    return dialog->HandleMessage(msg, wParam, lParam);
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
