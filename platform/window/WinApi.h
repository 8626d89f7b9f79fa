// The Win32-shaped window API over X11, as the web process uses it.
//
// Threading rules
// - Every thread that calls into this layer gets its own X connection, opened
//   lazily from $DISPLAY on its first call that needs the server, and its own
//   message queue. A window belongs to the thread that created it; its
//   messages (from X and posted) are taken on that thread only, and its
//   window procedure runs on that thread only.
// - One process-wide table maps our windows to class, procedure, user-data
//   slot and owner thread. Windows of other processes (or of X clients we do
//   not know) can be queried, moved, shown, re-parented and used as parents
//   from any thread; they never get a window procedure.
// - X protocol errors (a window another process destroyed, ...) are recorded
//   and ignored; the call that met them reports failure. Losing the X server
//   itself ends the process with exit code 1 after a log line: the windows of
//   the main client are gone with the server, and Xlib cannot recover a
//   broken connection.
// - When a thread ends, its X connection is closed, which destroys its
//   windows on the server; their table entries go without messages.
//
// Messages produced from X (taken on the owner thread by PeekMessageW)
// - WM_SIZE (queued): the window's size changed (ConfigureNotify); wParam
//   SIZE_RESTORED, lParam = MAKELPARAM(width, height).
// - WM_DESTROY then WM_NCDESTROY (sent during PeekMessageW): the window was
//   destroyed from outside, by another process or with its parent. Windows
//   destroyed together arrive innermost first, in the order X reports them.
// - WM_CLOSE (queued): WM_DELETE_WINDOW arrived for one of our top-levels.
// - WM_MOUSEMOVE, WM_[LRM]BUTTONDOWN/UP (queued): lParam = MAKELPARAM of the
//   client coordinates, wParam the MK_* key state, MSG.pt the cursor in
//   screen coordinates. Buttons 4/5 give WM_MOUSEWHEEL and 6/7
//   WM_MOUSEHWHEEL with the delta (+-WHEEL_DELTA) in the high word of wParam
//   and, as on Win32, the screen position in lParam.
// - WM_KEYDOWN/WM_KEYUP (queued): wParam the virtual-key code (table in
//   KeyMapping.cpp: letters and digits as their upper-case ASCII, F1-F24,
//   arrows, navigation keys, modifiers, keypad; a key without one takes the
//   US layout's code of its position), lParam bits 16-23 the X key code - 8
//   (the evdev code), bit 30 set for key up and for an auto-repeated press,
//   bit 31 for key up; the character the key types is in MSG.lPrivate, and
//   TranslateMessage queues it as WM_CHAR (UTF-16 units) right behind the
//   key message. Alt held gives WM_SYSKEYDOWN/UP. GetKeyState and
//   GetMessageKeySym tell the rest of the event.
// - WM_PAINT (queued): after the last Expose of a burst; DefWindowProcW does
//   nothing with it, there is no BeginPaint: draw with DrawBitmap.
// - WM_SETFOCUS/WM_KILLFOCUS (queued) from FocusIn/FocusOut.
// - WM_MOUSELEAVE (queued): the pointer left the window (LeaveNotify, not
//   into one of its children); always sent, no TrackMouseEvent needed.
// - WM_IME_COMPOSITION (queued, windows with ImeEnable only): the X input
//   method's composition changed (lParam GCS_COMPSTR) or it committed text
//   (GCS_RESULTSTR); wParam names it for ImeGetComposition. Keys the method
//   takes give no key messages.
//
// Waiting: MsgWaitForMultipleObjects / MsgWaitForFds return as soon as the
// calling thread's queue has a message, its X connection has input, another
// thread posted to it (PostMessageW / PostThreadMessageW wake it), or one of
// the given events or descriptors is ready. The check is level-triggered:
// messages already waiting make it return at once. It may return for X input
// that turns out to yield no message, so callers loop. Typical uses:
// - a loop that also drains a queue of its own: the producer sets an event
//   (SetEvent, any thread) after pushing; the loop waits with
//   MsgWaitForMultipleObjects(1, &event, FALSE, timeout, QS_ALLINPUT), then
//   takes every message (PeekMessageW) and every queued item;
// - a thread that also reads a pipe or socket: MsgWaitForFds with its fd;
// - another thread can also wake a waiting thread with PostThreadMessageW.
// Nothing here times out by itself: with events or posts as the wake-up, the
// timeout only needs to cover periodic work.
#pragma once

#include "platform/window/WinTypes.h"

#include <string>

// Threads and errors.
DWORD GetCurrentThreadId();
DWORD GetLastError();
void SetLastError(DWORD error);

// Window classes and windows.
ATOM RegisterClassW(const WNDCLASSW* wc);
// WM_NCCREATE then WM_CREATE are sent during the call, with lParam pointing
// to a CREATESTRUCTW whose lpCreateParams is `param`. WM_NCCREATE answering 0
// fails creation without WM_NCDESTROY; WM_CREATE answering -1 destroys the
// window (WM_DESTROY, WM_NCDESTROY) and fails. A parent that is not a live
// window fails with 0 (ERROR_INVALID_WINDOW_HANDLE); 0 as parent makes a
// top-level (child of the X root) that takes part in WM_DELETE_WINDOW.
// Sizes below 1 become 1 on the server, which has no empty windows.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// For our windows: WM_DESTROY to the window, then the same for its children
// of this thread (recursively), then WM_NCDESTROY children first, then the
// window itself goes. A window of another thread or process is destroyed on
// the server only (its owner sees it go through X).
BOOL DestroyWindow(HWND hwnd);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
BOOL IsWindow(HWND hwnd);
// True when the window and all its ancestors are mapped.
BOOL IsWindowVisible(HWND hwnd);
// Returns whether the window was mapped before.
BOOL ShowWindow(HWND hwnd, int cmd);
// x, y are relative to the parent; HWND_TOP/HWND_BOTTOM or a sibling in
// `insertAfter` unless SWP_NOZORDER. Activation does not exist here.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect); // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect); // 0, 0, width, height
// GA_PARENT: the X parent (0 for the root). GA_ROOT: the top-level window
// containing hwnd - the highest ancestor that carries WM_STATE (a client
// top-level under a window manager), else the ancestor just below the X root.
HWND GetAncestor(HWND hwnd, UINT flags);
// GW_CHILD: the first child, which is the topmost in stacking order, as on
// Win32 (the last one XQueryTree lists). GW_HWNDNEXT: the sibling just below.
HWND GetWindow(HWND hwnd, UINT cmd);
// Keeps the position relative to the new parent; 0 means the desktop (X
// root). Returns the old parent, 0 on failure.
HWND SetParent(HWND child, HWND newParent);
HWND GetDesktopWindow();
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// Gives the window the X input focus; returns the window that had it.
HWND SetFocus(HWND hwnd);
// The window that has the X input focus, 0 when none does (or the pointer's
// window gets the keys).
HWND GetFocus();
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name); // a dummy non-null cursor
// As on Win32, the state as of the key, mouse or WM_SETFOCUS message last
// taken from the calling thread's queue (GetMessageW, PeekMessageW with
// PM_REMOVE): bit
// 0x8000 while VK_SHIFT, VK_CONTROL, VK_MENU (Alt), VK_LWIN/VK_RWIN (Super)
// or a mouse button is held, bit 1 while VK_CAPITAL or VK_NUMLOCK is on. A
// modifier key's own press already counts. X's usual mapping is assumed
// (Mod1 Alt, Mod2 Num Lock, Mod4 Super).
SHORT GetKeyState(int vk);
// The time of that message (milliseconds of the layer's tick), and the
// pointer's screen position with it (MAKELPARAM(x, y); GET_X_LPARAM reads it).
LONG GetMessageTime();
DWORD GetMessagePos();
// The X key symbol of that message as the modifiers chose it (Shift, the
// locks, the layout group; not Ctrl), 0 for other messages.
DWORD GetMessageKeySym();
// No X equivalent: succeeds and does nothing.
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);

// Messages.
// To one of our windows: queued on its owner thread, which is woken. hwnd 0:
// a thread message to the calling thread. WM_CLOSE to a window of another
// client: sends it a WM_DELETE_WINDOW ClientMessage (the ICCCM close
// request). Any other message to another client's window fails.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Thread messages need a thread of this process; a thread that has not used
// the layer yet gets its queue now.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Calls the procedure directly for windows of the calling thread. Windows of
// other threads or processes are not supported: returns 0 with
// ERROR_ACCESS_DENIED.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Never blocks. First pulls the pending X events of the calling thread's
// connection into its queue (handling destructions on the way), then
// returns the oldest message that matches hwnd (0: any, including thread
// messages) and the range (0, 0: all). Mouse messages go through the
// thread's WH_MOUSE hooks as they are removed; a hook answering non-zero
// discards the message.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message is there; 0 for WM_QUIT, 1 otherwise.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// Waiting (see the top of this header).
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
// Returns WAIT_OBJECT_0 + i when event i is set (an auto-reset event is
// reset by this), WAIT_OBJECT_0 + count when a message may be there,
// WAIT_TIMEOUT, or WAIT_FAILED. waitAll is not supported (must be FALSE);
// wakeMask is accepted and every kind of input counts.
DWORD MsgWaitForMultipleObjects(
    DWORD count, const HANDLE* events, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
// The same with file descriptors that are waited on for readability (a
// pipe, a socket): returns i when fds[i] is readable, count for a message,
// WAIT_TIMEOUT or WAIT_FAILED. Nothing is read from the descriptors.
DWORD MsgWaitForFds(DWORD count, const int* fds, DWORD milliseconds);

// Mouse hooks. Only WH_MOUSE with a thread id of this process (0: every
// thread); may be installed from any thread. The procedure runs on the
// target thread when PeekMessageW/GetMessageW removes a mouse message of one
// of its windows, before the message is returned (hence before dispatch),
// with code HC_ACTION, wParam the message and lParam a MOUSEHOOKSTRUCT*
// (cursor in screen coordinates, receiving window, HTCLIENT). Newest hook
// first; CallNextHookEx calls the next one.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// Global memory blocks, as the clipboard takes them.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);

// Clipboard. Text only (CF_UNICODETEXT). The process serves X's CLIPBOARD
// selection from a thread of this layer (TARGETS, UTF8_STRING, TEXT,
// STRING), from CloseClipboard on until another client takes it or the
// process ends. Opening fails while another thread of the process has the
// clipboard open.
BOOL OpenClipboard(HWND owner);
inline BOOL OpenClipboard(std::nullptr_t)
{
    return OpenClipboard(HWND { 0 });
} // no owner window
BOOL EmptyClipboard();
// Takes ownership of the block (a NUL-terminated UTF-16 text); returns it.
HANDLE SetClipboardData(UINT format, HANDLE mem);
BOOL CloseClipboard();

// Input method (X input method, XIM; the window's own thread only). A
// window takes text from the input method while it is enabled and has the
// keyboard focus: preedit (the text being composed, with its caret) and
// commits arrive as WM_IME_COMPOSITION. The method is the one XMODIFIERS
// names (@im=fcitx, ...), opened when it starts, even after the window did,
// and again after it restarts; without one, X's own compose table still
// turns dead keys and Compose sequences into commits.
struct IMECOMPOSITION {
    WPARAM serial;
    DWORD kind; // GCS_COMPSTR or GCS_RESULTSTR
    std::u16string text;
    int caret; // GCS_COMPSTR: the caret's place in text, in UTF-16 units
};
// Enabled while the focused part of the window takes text; disabling drops
// a composition.
BOOL ImeEnable(HWND hwnd, BOOL enable);
// The caret, in client coordinates: the input method shows its candidate
// window at it.
BOOL ImeSetCaretRect(HWND hwnd, const RECT* caret);
// Drops the composition the input method holds (the text field changed).
BOOL ImeCancelComposition(HWND hwnd);
// The composition a WM_IME_COMPOSITION message named (its wParam), once.
BOOL ImeGetComposition(HWND hwnd, WPARAM serial, IMECOMPOSITION* composition);

// Drawing: copies a top-down BGRA image (4 bytes a pixel, `stride` bytes a
// row, as decoded JPEG frames come from libjpeg-turbo with TJPF_BGRA) to
// x, y of a window, on the calling thread's connection; any thread may draw
// into any window. Fails on windows whose visual is not 24/32-bit TrueColor
// with 0xff0000/0xff00/0xff masks (the Xvfb default visual is).
BOOL DrawBitmap(HWND hwnd, int x, int y, int width, int height, const void* bgra, int stride);
