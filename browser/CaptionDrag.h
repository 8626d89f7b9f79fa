// Caption dragging: the top band of a main-client window (the drag window)
// acts as its title bar when a page fills it. A left-button press on the
// page inside the band starts a drag, every move shifts the drag window by
// the mouse's travel, the release (or the main client reporting lost focus)
// ends it. The events come from the engine UI thread's mouse hook; each
// browser window checks whether they hit its own engine browser.
#pragma once

#include "platform/window/WinTypes.h"

#include <atomic>
#include <cstdint>

// True when hwnd is root, root's first child, that one's first child, and
// so on down; siblings are not searched. Null handles never match.
bool IsInWindowChain(HWND hwnd, HWND root);

// The band of one browser window, as its creation record names it.
struct CaptionBand {
    HWND hBrowserWnd; // the engine browser's window: events must hit its chain
    HWND hDragWnd; // the window that moves
    int32_t captionHeight; // band height from the drag window's top; below 1: off
};

// The drag state of one window: in progress, and the last position handled.
struct CaptionDragState {
    uint8_t& bDragging;
    POINT& ptLast;
};

// One mouse event (screen coordinates; bLeftButtonDown: the left button is
// held at this event): false when it is not this window's (another
// browser's chain, or no band), true otherwise, handled or not. A move
// without the left button ends a drag, so a release the hook never saw
// (the registry was busy) does not leave the window stuck to the pointer.
bool OnCaptionBandMouse(
    const CaptionBand& band, CaptionDragState state, HWND hwnd, UINT msg, int x, int y, bool bLeftButtonDown);

// The process's caption-drag mouse hook; null while none is installed. The
// engine UI thread installs it, the main thread removes it at shutdown.
extern std::atomic<HHOOK> g_hMouseHook;

// Offers every mouse event of the hooked thread to the browser windows (the
// browser manager's DistributeMouse) and always passes it on: the page gets
// every click and move, the band's included.
LRESULT MouseHookProc(int code, WPARAM wParam, LPARAM lParam);
// Installs MouseHookProc on the calling thread unless a hook is installed;
// a failure leaves g_hMouseHook null for the next attempt.
void InstallMouseHookOnce();
