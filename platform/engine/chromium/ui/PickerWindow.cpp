/*
 * Turns window messages into calls on the picker's virtual methods and reports one result through
 * m_done. OpenBelow stores the size, opens the window and takes the focus; after that Paint has
 * Render draw the whole picture anew. Escape, losing the focus, destruction and a window that
 * fails to open lead to Finish with an empty text, and the first Finish wins.
 */
#include "platform/engine/chromium/ui/PickerWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/window/WinApi.h"

PickerWindow::PickerWindow(std::function<void(const std::string&)> done)
    : m_done(std::move(done))
{
}

PickerWindow::~PickerWindow()
{
    Close();
    Finish(std::string());
}

void PickerWindow::OpenBelow(
    const char16_t* className, const char16_t* name, const PopupPlacement& placement, int width, int height)
{
    m_width = width;
    m_height = height;
    POINT at = placement.Below(width, height);
    if (Open(className, name, WS_POPUP | WS_VISIBLE, at.x, at.y, width, height))
        SetFocus(m_hwnd);
    else
        Finish(std::string());
}

LRESULT PickerWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Copied first because WM_DESTROY clears m_hwnd while DefWindowProcW still needs the handle.
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_LBUTTONUP:
        Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            Finish(std::string());
        else
            Key(wParam);
        break;
    case WM_MOUSEWHEEL:
        Wheel(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1);
        break;
    case WM_CHAR:
        // Control characters such as Backspace (0x08) and Enter (0x0d) are left to Key.
        if (wParam >= 0x20 && wParam != 0x7f)
            Character(static_cast<char16_t>(wParam));
        break;
    case WM_KILLFOCUS:
        Finish(std::string());
        break;
    case WM_DESTROY:
        m_hwnd = 0;
        Finish(std::string());
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PickerWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(m_width, m_height);
    Render(painter);
    painter.Show(m_hwnd);
}

void PickerWindow::Finish(const std::string& value)
{
    if (!m_done)
        return;
    // m_done is emptied before the call, so a Finish reached from within the callback returns at
    // the check above.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(value);
}
