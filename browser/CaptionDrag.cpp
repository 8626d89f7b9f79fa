/*
 * Lets the top band of a window drag it. MouseHookProc passes the hooked thread's mouse events to
 * the browser manager, and OnCaptionBandMouse turns one event into a step of a drag whose state
 * the caller owns and lends by reference. A press in the band stores the pointer position; each
 * move adds the travel since then to the window's current rectangle and stores the new position.
 */
#include "browser/CaptionDrag.h"

#include "commands/BrowserManager.h"
#include "platform/window/WinApi.h"

#include <glog/logging.h>

bool IsInWindowChain(HWND hwnd, HWND root)
{
    if (!hwnd || !root)
        return false;
    for (HWND wnd = root; wnd; wnd = GetWindow(wnd, GW_CHILD)) {
        if (wnd == hwnd)
            return true;
    }
    return false;
}

bool OnCaptionBandMouse(
    const CaptionBand& band, CaptionDragState state, HWND hwnd, UINT msg, int x, int y, bool bLeftButtonDown)
{
    // The height first: walking the window chain asks the X server, for
    // every mouse message.
    if (band.captionHeight < 1 || !IsInWindowChain(hwnd, band.hBrowserWnd))
        return false;
    RECT rect;
    switch (msg) {
    case WM_LBUTTONDOWN:
        // A press outside the band also ends a drag left over from before.
        state.bDragging = 0;
        if (IsWindow(band.hDragWnd) && GetWindowRect(band.hDragWnd, &rect)) {
            // Widened so the subtraction cannot overflow. With rect.top 100 and height 30, y from
            // 100 to 129 starts a drag and 130 does not.
            const int64_t distance = static_cast<int64_t>(y) - rect.top;
            if (distance >= 0 && distance < band.captionHeight) {
                state.bDragging = 1;
                state.ptLast = { x, y };
                LOG(INFO) << "mouse down.pt.y=" << y << ", rect.top=" << rect.top
                          << ", m_wcri.captionHeight=" << band.captionHeight;
            }
        }
        break;
    case WM_MOUSEMOVE:
        if (state.bDragging && !bLeftButtonDown) {
            state.bDragging = 0;
            LOG(INFO) << "mouse up.";
        } else if (state.bDragging) {
            // Placed relative to the drag window's parent; for a top-level
            // that is the screen, in which its rectangle is measured.
            if (IsWindow(band.hDragWnd) && GetWindowRect(band.hDragWnd, &rect))
                SetWindowPos(band.hDragWnd, 0, rect.left + (x - state.ptLast.x),
                    rect.top + (y - state.ptLast.y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            state.ptLast = { x, y };
        }
        break;
    case WM_LBUTTONUP:
        if (state.bDragging) {
            state.bDragging = 0;
            LOG(INFO) << "mouse up.";
        }
        break;
    default:
        break;
    }
    return true;
}

std::atomic<HHOOK> g_hMouseHook { nullptr };

LRESULT MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must be passed on without being handled.
    if (code >= 0) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        CBrowserManager::GetInstance().DistributeMouse(
            info->hwnd, static_cast<UINT>(wParam), info->pt.x, info->pt.y);
    }
    return CallNextHookEx(g_hMouseHook, code, wParam, lParam);
}

void InstallMouseHookOnce()
{
    if (g_hMouseHook)
        return;
    g_hMouseHook = SetWindowsHookExW(WH_MOUSE, MouseHookProc, nullptr, GetCurrentThreadId());
}
