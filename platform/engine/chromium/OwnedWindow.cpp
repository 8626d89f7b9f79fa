/*
 * Open hands the object to CreateWindowExW, WindowProc stores it in the window's user data on
 * WM_NCCREATE and looks it up there for later messages, and Close clears it before destroying the
 * window.
 */
#include "platform/engine/chromium/OwnedWindow.h"

#include "platform/window/WinApi.h"

OwnedWindow::~OwnedWindow()
{
    Close();
}

bool OwnedWindow::Open(const char16_t* className, const char16_t* title, DWORD style, int x, int y, int width,
    int height, HWND owner)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = &OwnedWindow::WindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    m_hwnd = CreateWindowExW(0, className, title, style, x, y, width, height, owner, nullptr, nullptr, this);
    return m_hwnd != 0;
}

void OwnedWindow::Close()
{
    if (!m_hwnd)
        return;
    HWND hwnd = m_hwnd;
    m_hwnd = 0;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
}

LRESULT OwnedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* owner = reinterpret_cast<OwnedWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Covers messages sent before WM_NCCREATE and those sent after Close has detached the window.
    if (!owner)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // CreateWindowExW has not returned yet, so handlers running during creation need the handle
    // set here.
    if (msg == WM_NCCREATE)
        owner->m_hwnd = hwnd;
    return owner->HandleMessage(msg, wParam, lParam);
}
