/*
 * Routes window messages to objects and decides which side frees the other. CreateWnd passes the
 * object through CreateWindowExW; StaticWndProc stores it in the window's user-data slot at
 * WM_NCCREATE and looks it up there for later messages. At WM_NCDESTROY the link is cut and the
 * object deleted, unless its destructor or its CreateWnd is still running.
 */
#include "Common/WebBaseWnd.h"

#include <glog/logging.h>

namespace {

// The object whose CreateWnd runs on this thread: if its window dies during
// creation, CreateWnd reports the failure and the owner keeps the object.
thread_local CBaseWnd* t_creating = nullptr;

} // namespace

LRESULT CBaseWnd::HandleMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

bool CBaseWnd::OnClose(bool)
{
    return false;
}

CBaseWnd::~CBaseWnd()
{
    if (m_hWnd) {
        // Set before DestroyWindow, which sends WM_NCDESTROY to StaticWndProc before it returns;
        // without the flag this object would be deleted twice. The derived part is already gone
        // here, so HandleMessage and OnClose run in their base versions.
        IsDeleteInDestructor = 1;
        DestroyWindow(m_hWnd);
        m_hWnd = 0;
    }
}

bool CBaseWnd::RegisterWndClass(LPCWSTR className)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = StaticWndProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CBaseWnd::CreateWnd(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance)
{
    if (!RegisterWndClass(className))
        return 0;
    // Saved and put back rather than cleared, because a message handled during creation may create
    // another window on this thread.
    CBaseWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = CreateWindowExW(
        exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, this);
    t_creating = outer;
    m_hWnd = hwnd;
    return hwnd;
}

LRESULT CBaseWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* object = reinterpret_cast<CBaseWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (object) {
        if (msg != WM_NCDESTROY)
            return object->HandleMessage(msg, wParam, lParam);
        LOG(INFO) << "recv WM_NCDESTROY. IsDeleteInDestructor=" << (object->IsDeleteInDestructor ? 1 : 0);
        object->OnClose(true);
        LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
        // The slot of the window being destroyed: the object's m_hWnd may
        // already have been cleared by a derived class.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        object->m_hWnd = 0;
        if (!object->IsDeleteInDestructor && object != t_creating)
            delete object;
        return result;
    }
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        object = static_cast<CBaseWnd*>(create->lpCreateParams);
        if (object) {
            object->m_hWnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
            return object->HandleMessage(msg, wParam, lParam);
        }
    }
    // Also reached by messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, when no
    // object is linked yet.
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CBaseWnd::DetachWindow()
{
    if (m_hWnd)
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = 0;
}
