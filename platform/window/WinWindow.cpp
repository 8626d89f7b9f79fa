// Window classes, creation, destruction and the queries and changes that
// work on any X window, ours or another client's.
#include "platform/window/WinApi.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/Utf16.h"
#include "platform/window/WindowClassTable.h"
#include "platform/window/WindowDestruction.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

using winx::ThreadContext;
using winx::WindowTable;
using winx::XErrorTrap;

namespace {

// What our windows listen to; see WinApi.h for the messages they become.
constexpr long kWindowEvents = StructureNotifyMask | ExposureMask | ButtonPressMask | ButtonReleaseMask
    | PointerMotionMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;

// The result can be null when there is no display; callers test it or leave that to GetAttributes.
Display* CallerDisplay()
{
    return ThreadContext::Current().GetDisplay();
}

// The protocol keeps the top three bits of every resource id zero.
bool CanBeResourceId(HWND hwnd)
{
    // For example 0x1FFFFFFF passes and 0x20000000 is refused.
    return (hwnd & 0xE0000000u) == 0;
}

// Fails for a null display, a zero handle or a window the server does not know. The window may
// belong to another client and vanish at any moment, so the query runs under a trap; Xlib's
// default error handler would end the process.
bool GetAttributes(Display* display, HWND hwnd, XWindowAttributes* attributes)
{
    if (!display || hwnd == 0)
        return false;
    XErrorTrap trap(display);
    return XGetWindowAttributes(display, hwnd, attributes) != 0;
}

// The parent and children (bottom to top) of a window; false when it is gone.
bool QueryTree(Display* display, HWND hwnd, Window* parent, std::vector<Window>* children)
{
    Window root = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    XErrorTrap trap(display);
    if (!XQueryTree(display, hwnd, &root, parent, &list, &count))
        return false;
    // A window without children gives a null list and a count of zero, which assigns an empty
    // vector.
    if (children)
        children->assign(list, list + count);
    if (list)
        XFree(list);
    return true;
}

bool HasWmState(Display* display, Window window, Atom wmState)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(display);
    // Asking for zero length brings back only the property's type and no content; a type of None
    // means that the window does not have the property.
    int status = XGetWindowProperty(
        display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

// Sets both the newer and the older name property, since some window managers read only WM_NAME.
// There is no trap in here: a caller must hold one, because the window may be gone.
void SetWindowName(Display* display, HWND hwnd, LPCWSTR name)
{
    const auto& atoms = ThreadContext::Current().Atoms();
    std::string utf8 = winx::Utf16ToUtf8(name);
    auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    int length = static_cast<int>(utf8.size());
    XChangeProperty(display, hwnd, atoms.netWmName, atoms.utf8String, 8, PropModeReplace, bytes, length);
    XChangeProperty(display, hwnd, XA_WM_NAME, atoms.utf8String, 8, PropModeReplace, bytes, length);
}

} // namespace

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM atom = winx::WindowClassTable::Instance().Register(*wc);
    if (!atom)
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return atom;
}

// Builds the X window first, then the table entry, then calls the procedure directly with
// WM_NCCREATE and WM_CREATE, and maps the window last. A failure at any step returns 0 after
// undoing the steps before it.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    auto wc = className ? winx::WindowClassTable::Instance().Find(className) : std::nullopt;
    if (!wc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    bool child = (style & WS_CHILD) != 0;
    if (child && parent == 0) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return 0;
    }
    ThreadContext& context = ThreadContext::Current();
    Display* display = context.GetDisplay();
    if (!display)
        return 0;
    // No look at the parent of its own (two round trips): a parent that is
    // gone makes the creation fail, which the trap below sees in the one
    // round trip the creation needs anyway. A handle that cannot be a
    // resource id is refused without asking the server at all.
    if (parent != 0 && !CanBeResourceId(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A default x also replaces the given y, and a default width also replaces the given height.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    // A non-child window with a parent is owned by it (Win32's owner): a
    // top-level marked transient for that window.
    Window xParent = child ? parent : DefaultRootWindow(display);
    XSetWindowAttributes attributes {};
    attributes.event_mask = kWindowEvents;
    attributes.background_pixmap = None; // the content is drawn by its owner; no flashing background
    // Has to be taken before XCreateWindow: it is the serial number which that request is about to
    // get.
    unsigned long createSerial = NextRequest(display);
    HWND hwnd;
    {
        // The block ends the trap before the window procedure is called, so errors caused by the
        // procedure's own requests are not mistaken for a failed creation.
        XErrorTrap trap(display);
        hwnd = static_cast<HWND>(XCreateWindow(display, xParent, x, y,
            static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)), 0,
            CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes));
        if (!child) {
            // With this protocol announced, a window manager asks the window to close by a message
            // instead of cutting the client's connection.
            Atom deleteWindow = context.Atoms().wmDeleteWindow;
            XSetWMProtocols(display, hwnd, &deleteWindow, 1);
            if (parent != 0)
                XSetTransientForHint(display, hwnd, parent);
        }
        if (windowName && *windowName)
            SetWindowName(display, hwnd, windowName);
        // XCreateWindow picks the id on the client side and returns it even when the server will
        // refuse the request, so a non-zero hwnd proves nothing before this check.
        if (trap.Failed()) {
            XDestroyWindow(display, hwnd);
            XFlush(display);
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    winx::WindowEntry entry;
    entry.proc = wc->lpfnWndProc;
    entry.ownerThread = context.ThreadId();
    entry.createSerial = createSerial;
    // The same lower limit as in the request above, so that the entry agrees with the size the
    // server was given; X refuses a width or height of zero.
    entry.width = std::max(width, 1);
    entry.height = std::max(height, 1);
    entry.topLevel = !child;
    // Must come before WM_NCCREATE: a procedure commonly stores its object with SetWindowLongPtrW
    // during that message, and this fails for a window that is not in the table.
    WindowTable::Instance().Add(hwnd, entry);

    CREATESTRUCTW create { param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle };
    if (!wc->lpfnWndProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        // Refused before it existed for the procedure: no WM_NCDESTROY.
        WindowTable::Instance().Remove(hwnd);
        XDestroyWindow(display, hwnd);
        XFlush(display);
        return 0;
    }
    // Unlike a refused WM_NCCREATE, this goes through DestroyWindow, so the procedure gets
    // WM_DESTROY and WM_NCDESTROY and can release what it set up.
    if (wc->lpfnWndProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (!WindowTable::Instance().Find(hwnd))
        return 0; // destroyed by its own procedure during creation
    // Mapped only after WM_CREATE has succeeded, so a window that is refused never appears on the
    // screen.
    if (style & WS_VISIBLE)
        XMapWindow(display, hwnd);
    XFlush(display);
    return hwnd;
}

// The answers matter to CreateWindowExW: zero for WM_NCCREATE would refuse the window, while zero
// for WM_CREATE lets the creation go on.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

// Works only on windows in the table, and the messages are sent synchronously before the X window
// is destroyed.
BOOL DestroyWindow(HWND hwnd)
{
    auto entry = WindowTable::Instance().Find(hwnd);
    ThreadContext& context = ThreadContext::Current();
    if (!entry || entry->ownerThread != context.ThreadId()) {
        // As on Win32, only the owner thread destroys a window.
        SetLastError(entry ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Reached when a procedure calls DestroyWindow again while handling its own WM_DESTROY; the
    // outer call finishes the work.
    if (entry->destroying)
        return TRUE;
    Display* display = context.GetDisplay();
    // Runs while the X window still exists, because the children are looked up on the server.
    // XDestroyWindow below then takes the whole subtree with it.
    winx::WindowDestruction::Run(display, hwnd, context.ThreadId());
    XErrorTrap trap(display);
    XDestroyWindow(display, hwnd);
    XFlush(display);
    return TRUE;
}

// Zero can be a stored value as well as a failure; only the last error tells them apart, and
// success does not reset it.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto entry = WindowTable::Instance().Find(hwnd);
    if (!entry) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return entry->userData;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR previous = 0;
    // The old value is read and the new one stored within a single Update, which returns false
    // when the window is not in the table.
    if (!WindowTable::Instance().Update(hwnd, [&](winx::WindowEntry& entry) {
            previous = entry.userData;
            entry.userData = value;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return previous;
}

// Asks the server and not the window table, so windows of other clients count as well.
BOOL IsWindow(HWND hwnd)
{
    XWindowAttributes attributes;
    return GetAttributes(CallerDisplay(), hwnd, &attributes);
}

BOOL IsWindowVisible(HWND hwnd)
{
    XWindowAttributes attributes;
    // IsViewable needs all ancestors mapped too: a mapped window inside an unmapped parent is
    // reported as not visible.
    return GetAttributes(CallerDisplay(), hwnd, &attributes) && attributes.map_state == IsViewable;
}

// Returns whether the window was mapped before the call, which is why the attributes are fetched
// first. Any command other than SW_HIDE maps the window.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    Display* display = CallerDisplay();
    XWindowAttributes attributes;
    if (!GetAttributes(display, hwnd, &attributes)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Synchronous, as the caller expects: a flushed request of this
    // connection may still be behind another connection's query of the same
    // window (the server takes its clients in turns), and an error must come
    // while the trap still holds.
    XErrorTrap trap(display);
    if (cmd == SW_HIDE)
        XUnmapWindow(display, hwnd);
    else
        XMapWindow(display, hwnd);
    // Called for its round trip to the server; the result is dropped because the return value
    // describes the earlier state.
    trap.Failed();
    // Looks at the window's own state only, so a mapped window under an unmapped parent counts as
    // shown here, unlike in IsWindowVisible.
    return attributes.map_state != IsUnmapped;
}

// Gathers position, size and stacking into one configure request. The server reads only those
// fields whose mask bit is set, so each value must be set together with its bit.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Display* display = CallerDisplay();
    if (!display || hwnd == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    XWindowChanges changes {};
    unsigned int mask = 0;
    if (!(flags & SWP_NOMOVE)) {
        changes.x = x;
        changes.y = y;
        mask |= CWX | CWY;
    }
    if (!(flags & SWP_NOSIZE)) {
        // X refuses a size of zero, so a request for 0 by 0 becomes 1 by 1.
        changes.width = std::max(cx, 1);
        changes.height = std::max(cy, 1);
        mask |= CWWidth | CWHeight;
    }
    if (!(flags & SWP_NOZORDER)) {
        mask |= CWStackMode;
        if (insertAfter == HWND_TOP) {
            changes.stack_mode = Above;
        } else if (insertAfter == HWND_BOTTOM) {
            changes.stack_mode = Below;
        } else {
            // In Win32 the window goes directly behind insertAfter, which is Below that sibling in
            // X. With A, B, C from bottom to top, placing A after C gives B, A, C. X reports an
            // error if the two are not siblings, and the call then fails.
            changes.sibling = insertAfter;
            changes.stack_mode = Below;
            mask |= CWSibling;
        }
    }
    XErrorTrap trap(display);
    if (mask)
        XConfigureWindow(display, hwnd, mask, &changes);
    if (flags & SWP_SHOWWINDOW)
        XMapWindow(display, hwnd);
    if (flags & SWP_HIDEWINDOW)
        XUnmapWindow(display, hwnd);
    // Has to be asked while the trap is open: the requests above are only queued, and their errors
    // arrive later.
    if (trap.Failed()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    // The zero for insertAfter has no effect, since SWP_NOZORDER leaves the stacking out of the
    // request.
    return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the outer rectangle in root coordinates, border included. With the inner corner at 100,
// 50, a size of 300 by 200 and a border of 2, the result is 98, 48, 402, 252.
BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Display* display = CallerDisplay();
    XWindowAttributes attributes;
    if (!rect || !GetAttributes(display, hwnd, &attributes)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int screenX = 0, screenY = 0;
    Window child = 0;
    XErrorTrap trap(display);
    // Translates the inner corner, because the position in the attributes is relative to the
    // parent and not to the screen.
    if (!XTranslateCoordinates(display, hwnd, attributes.root, 0, 0, &screenX, &screenY, &child)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int border = attributes.border_width;
    *rect = { screenX - border, screenY - border, screenX + attributes.width + border,
        screenY + attributes.height + border };
    return TRUE;
}

// The origin is always 0, 0, and X's width and height already leave the border out.
BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    XWindowAttributes attributes;
    if (!rect || !GetAttributes(CallerDisplay(), hwnd, &attributes)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = { 0, 0, attributes.width, attributes.height };
    return TRUE;
}

// Handles GA_PARENT and GA_ROOT; other flags give 0, except for the root window, which is its own
// ancestor for them. Zero also comes back when a window disappears during the walk.
HWND GetAncestor(HWND hwnd, UINT flags)
{
    Display* display = CallerDisplay();
    if (!display || hwnd == 0)
        return 0;
    Window root = DefaultRootWindow(display);
    if (hwnd == root)
        return flags == GA_PARENT ? 0 : hwnd;
    Window parent = 0;
    if (!QueryTree(display, hwnd, &parent, nullptr))
        return 0;
    if (flags == GA_PARENT)
        return static_cast<HWND>(parent);
    if (flags != GA_ROOT)
        return 0;
    // Walk up to the root; under a window manager the client's top-level is
    // the highest window that carries WM_STATE, below the manager's frame.
    std::vector<Window> path { hwnd };
    // Each step passes the current parent by value and overwrites it with the next one up. The
    // path thus runs from hwnd outwards and leaves out the root.
    while (parent != root && parent != 0) {
        path.push_back(parent);
        if (!QueryTree(display, parent, &parent, nullptr))
            return 0;
    }
    Atom wmState = ThreadContext::Current().Atoms().wmState;
    // Searches from the outermost window inwards. For button B in client C in frame F the path is
    // B, C, F; F has no WM_STATE and C has it, so C is returned.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (HasWmState(display, *it, wmState))
            return static_cast<HWND>(*it);
    }
    // With no WM_STATE on the path, as when no window manager runs, the answer is the window
    // directly below the root.
    return static_cast<HWND>(path.back());
}

// Win32 counts siblings from the top and X lists them from the bottom, so the first child is the
// last in the list and the next window is the one before it.
HWND GetWindow(HWND hwnd, UINT cmd)
{
    Display* display = CallerDisplay();
    if (!display || hwnd == 0)
        return 0;
    Window parent = 0;
    std::vector<Window> children;
    if (cmd == GW_CHILD) {
        if (!QueryTree(display, hwnd, &parent, &children) || children.empty())
            return 0;
        return static_cast<HWND>(children.back());
    }
    if (cmd == GW_HWNDNEXT) {
        // The second query overwrites parent with the grandparent, which is not used; only the
        // list of siblings matters.
        if (!QueryTree(display, hwnd, &parent, nullptr) || !QueryTree(display, parent, &parent, &children))
            return 0;
        auto at = std::find(children.begin(), children.end(), static_cast<Window>(hwnd));
        // Also covers a window that left its parent between the two queries. With A, B, C from
        // bottom to top, C gives B, and A, the lowest, gives 0.
        if (at == children.end() || at == children.begin())
            return 0;
        return static_cast<HWND>(*(at - 1));
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// Returns the former parent, so it has to be looked up before the move. A newParent of 0 makes the
// child a top-level window.
HWND SetParent(HWND child, HWND newParent)
{
    Display* display = CallerDisplay();
    XWindowAttributes attributes;
    Window oldParent = 0;
    if (!GetAttributes(display, child, &attributes) || !QueryTree(display, child, &oldParent, nullptr)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Window target = newParent ? newParent : DefaultRootWindow(display);
    XErrorTrap trap(display);
    // The position is relative to the old parent and is passed on unchanged, so the child keeps
    // the same offset inside the new one.
    XReparentWindow(display, child, target, attributes.x, attributes.y);
    if (trap.Failed()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<HWND>(oldParent);
}

HWND GetDesktopWindow()
{
    Display* display = CallerDisplay();
    return display ? static_cast<HWND>(DefaultRootWindow(display)) : 0;
}

namespace {

// Reads the point and overwrites it only on success. A zero handle is refused, which also covers
// GetDesktopWindow having no display.
BOOL TranslatePoint(HWND from, HWND to, POINT* pt)
{
    Display* display = CallerDisplay();
    if (!display || !pt || from == 0 || to == 0)
        return FALSE;
    int x = 0, y = 0;
    Window child = 0;
    XErrorTrap trap(display);
    // False means that the two windows are on different screens or that one of them is gone.
    if (!XTranslateCoordinates(display, from, to, pt->x, pt->y, &x, &y, &child)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *pt = { x, y };
    return TRUE;
}

} // namespace

BOOL ScreenToClient(HWND hwnd, POINT* pt)
{
    return TranslatePoint(GetDesktopWindow(), hwnd, pt);
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    return TranslatePoint(hwnd, GetDesktopWindow(), pt);
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    Display* display = CallerDisplay();
    if (!display || hwnd == 0)
        return FALSE;
    XErrorTrap trap(display);
    SetWindowName(display, hwnd, text ? text : u"");
    // Evaluated before the trap is destroyed, so a window that has vanished shows up as FALSE.
    return !trap.Failed();
}

HWND GetFocus()
{
    Display* display = CallerDisplay();
    if (!display)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // With no window focused, X reports None (0) or PointerRoot (1); both become 0, and anything
    // higher is a window id.
    return focus > PointerRoot ? static_cast<HWND>(focus) : 0;
}

// Returns the window that had the focus before. Passing 0 leaves the focus where it is and only
// reports it.
HWND SetFocus(HWND hwnd)
{
    Display* display = CallerDisplay();
    if (!display)
        return 0;
    Window previous = 0;
    int revert = 0;
    XErrorTrap trap(display);
    XGetInputFocus(display, &previous, &revert);
    if (hwnd != 0)
        XSetInputFocus(display, hwnd, RevertToParent, CurrentTime);
    // Besides a bad handle, this catches a window that is not viewable, to which X refuses to give
    // the focus.
    if (trap.Failed()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return previous > PointerRoot ? static_cast<HWND>(previous) : 0;
}
