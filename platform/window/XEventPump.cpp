/*
 * Drains one thread's X connection and turns what it reads into window messages. Each event is
 * offered to the input method first, and what that leaves is translated by type. Events about a
 * window must pass IsOurs, which matches handle and request serial against the window table. Most
 * results are posted to the thread's queue, but a destroyed window is torn down on the spot.
 * Resizes also update the size kept in the table, and key events pass through the thread's
 * keyboard record.
 */
#include "platform/window/XEventPump.h"

#include "platform/window/KeyMapping.h"
#include "platform/window/ThreadContext.h"
#include "platform/window/Tick.h"
#include "platform/window/WindowDestruction.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XInputMethod.h"

#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace winx {

namespace {

// Has no flag for Alt or the locks, so those bits are lost here; messages made from input events
// carry the raw X mask beside it, through keyState.
WPARAM KeyState(unsigned int state)
{
    WPARAM keys = 0;
    if (state & Button1Mask)
        keys |= MK_LBUTTON;
    if (state & Button2Mask)
        keys |= MK_MBUTTON;
    if (state & Button3Mask)
        keys |= MK_RBUTTON;
    if (state & ShiftMask)
        keys |= MK_SHIFT;
    if (state & ControlMask)
        keys |= MK_CONTROL;
    return keys;
}

MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int rootX = 0, int rootY = 0)
{
    return MSG { hwnd, message, wParam, lParam, TickCount(), { rootX, rootY }, 0, 0, 0 };
}

MSG WithState(MSG msg, unsigned state)
{
    msg.keyState = state;
    return msg;
}

// Our live window, not an earlier one that had the same id.
bool IsOurs(HWND hwnd, unsigned long serial)
{
    // An entry created by request 500 refuses an event with serial 480, which is about a
    // predecessor with the same id. A window marked as destroying is refused too, so its
    // DestroyNotify does not start a second destruction.
    auto entry = WindowTable::Instance().Find(hwnd);
    return entry && !entry->destroying && serial >= entry->createSerial;
}

} // namespace

void XEventPump::Pump(ThreadContext& context)
{
    Display* display = context.OpenedDisplay();
    if (!display)
        return;
    // XPending flushes our requests and reads what has arrived without waiting, so XNextEvent
    // below finds an event and does not block. It is asked again each round, which also picks up
    // events that come in meanwhile.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (!XInputMethod::Filter(context, event))
            Translate(context, event);
    }
}

void XEventPump::Translate(ThreadContext& context, XEvent& event)
{
    switch (event.type) {
    case ConfigureNotify: {
        const XConfigureEvent& configure = event.xconfigure;
        // When the two ids differ, this is the copy reported to a parent that watches its
        // children; the window's own copy is the one to act on.
        if (configure.event != configure.window
            || !IsOurs(static_cast<HWND>(configure.window), configure.serial))
            return;
        HWND hwnd = static_cast<HWND>(configure.window);
        bool resized = false;
        WindowTable::Instance().Update(hwnd, [&](WindowEntry& entry) {
            // X sends this event for moves as well, and a move alone must not post WM_SIZE. The
            // flag also stays false if the entry has left the table since the check above.
            resized = entry.width != configure.width || entry.height != configure.height;
            entry.width = configure.width;
            entry.height = configure.height;
        });
        // The width goes in the low word and the height in the high word: 1280 by 720 gives
        // 0x02D00500.
        if (resized)
            context.Post(
                Message(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(configure.width, configure.height)), false);
        return;
    }
    case DestroyNotify: {
        const XDestroyWindowEvent& destroyed = event.xdestroywindow;
        if (destroyed.event != destroyed.window
            || !IsOurs(static_cast<HWND>(destroyed.window), destroyed.serial))
            return;
        WindowDestruction::Run(nullptr, static_cast<HWND>(destroyed.window), context.ThreadId());
        return;
    }
    case ClientMessage: {
        const XClientMessageEvent& client = event.xclient;
        const XAtoms& atoms = context.Atoms();
        // The window manager's close button is a request, not a destruction: the window lives on
        // and its procedure decides on WM_CLOSE. Format 32 is what makes data.l the valid member.
        if (client.message_type == atoms.wmProtocols && client.format == 32
            && static_cast<Atom>(client.data.l[0]) == atoms.wmDeleteWindow
            && IsOurs(static_cast<HWND>(client.window), client.serial))
            context.Post(Message(static_cast<HWND>(client.window), WM_CLOSE, 0, 0), false);
        return;
    }
    case ButtonPress:
    case ButtonRelease:
        TranslateButton(context, event.xbutton);
        return;
    case MotionNotify: {
        const XMotionEvent& motion = event.xmotion;
        // A drag can leave the window while the button is held, so x and y may be negative: -3 is
        // packed as 0xFFFD and has to be read back as a signed 16-bit value.
        if (IsOurs(static_cast<HWND>(motion.window), motion.serial))
            context.Post(
                WithState(Message(static_cast<HWND>(motion.window), WM_MOUSEMOVE, KeyState(motion.state),
                              MAKELPARAM(motion.x, motion.y), motion.x_root, motion.y_root),
                    motion.state),
                false);
        return;
    }
    case KeyPress:
    case KeyRelease:
        TranslateKey(context, event.xkey);
        return;
    case LeaveNotify: {
        const XCrossingEvent& crossing = event.xcrossing;
        // Moving into a child window is no departure, and crossings caused by a grab starting or
        // ending do not mean that the pointer moved.
        if (crossing.detail != NotifyInferior && crossing.mode == NotifyNormal
            && IsOurs(static_cast<HWND>(crossing.window), crossing.serial))
            context.Post(WithState(Message(static_cast<HWND>(crossing.window), WM_MOUSELEAVE, 0, 0,
                                       crossing.x_root, crossing.y_root),
                             crossing.state),
                false);
        return;
    }
    case MappingNotify:
        // Another layout, or keys given new symbols: look them up afresh.
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    case Expose:
        // The count tells how many Expose events of the same batch still follow; waiting for 0
        // gives one WM_PAINT for a group of rectangles.
        if (event.xexpose.count == 0 && IsOurs(static_cast<HWND>(event.xexpose.window), event.xexpose.serial))
            context.Post(Message(static_cast<HWND>(event.xexpose.window), WM_PAINT, 0, 0), false);
        return;
    case FocusIn:
    case FocusOut: {
        // NotifyPointer events tell the window under the pointer about focus that is not its own.
        if (event.xfocus.detail == NotifyPointer
            || !IsOurs(static_cast<HWND>(event.xfocus.window), event.xfocus.serial))
            return;
        MSG focus = Message(static_cast<HWND>(event.xfocus.window),
            event.type == FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        // No key event says what the locks did while another window had the
        // keyboard: the focus message carries the keyboard's state as now.
        XkbStateRec keyboard {};
        // For WM_KILLFOCUS, or when the query fails, keyState stays 0.
        if (event.type == FocusIn && XkbGetState(context.OpenedDisplay(), XkbUseCoreKbd, &keyboard) == Success)
            focus.keyState = keyboard.mods;
        context.Post(focus, false);
        return;
    }
    default:
        return;
    }
}

void XEventPump::TranslateButton(ThreadContext& context, const XButtonEvent& event)
{
    HWND hwnd = static_cast<HWND>(event.window);
    if (!IsOurs(hwnd, event.serial))
        return;
    bool press = event.type == ButtonPress;
    WPARAM keys = KeyState(event.state);
    if (event.button >= 4 && event.button <= 7) {
        if (!press)
            return; // a wheel step is one press and release; one message
        // X numbers the wheel as buttons: 4 up, 5 down, 6 left, 7 right. Up and right count as
        // positive.
        int delta = (event.button == 4 || event.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        UINT message = event.button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        // The cast to WORD keeps a negative step within 16 bits: with a delta of -120 the high
        // word becomes 0xFF88, and no sign bits spill above it.
        WPARAM wParam = (keys & 0xffff) | (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16);
        // Wheel messages carry screen coordinates in lParam, unlike the button messages below,
        // which carry window coordinates.
        context.Post(WithState(Message(hwnd, message, wParam, MAKELPARAM(event.x_root, event.y_root),
                                   event.x_root, event.y_root),
                         event.state),
            false);
        return;
    }
    UINT message;
    WPARAM button;
    switch (event.button) {
    case Button1:
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        button = MK_LBUTTON;
        break;
    case Button2:
        message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        button = MK_MBUTTON;
        break;
    case Button3:
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        button = MK_RBUTTON;
        break;
    default:
        return;
    }
    // X reports the state before the event; Win32 the state after it.
    keys = press ? (keys | button) : (keys & ~button);
    context.Post(
        WithState(Message(hwnd, message, keys, MAKELPARAM(event.x, event.y), event.x_root, event.y_root),
            event.state),
        false);
}

// Finds the virtual key in three tries: the symbol typed, the key's unshifted symbol in the active
// layout, then its physical position. The character, the symbol and the modifier state travel in
// the message beside it.
void XEventPump::TranslateKey(ThreadContext& context, XKeyEvent& event)
{
    HWND hwnd = static_cast<HWND>(event.window);
    if (!IsOurs(hwnd, event.serial))
        return;
    // An input method's filter (XFilterEvent) belongs before this point:
    // what it keeps never becomes a key message.
    bool press = event.type == KeyPress;
    // Noted before the early return below, so that a key which yields no message is still
    // recorded.
    bool repeat = context.Keyboard().Note(event.keycode, press);
    KeySym typed = NoSymbol;
    char ignored[32];
    XLookupString(&event, ignored, sizeof ignored, &typed, nullptr);
    Display* display = context.OpenedDisplay();
    int group = XkbGroupForCoreState(event.state);
    KeySym unshifted = XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.keycode), group, 0);
    // X keycodes are the evdev codes plus 8, so keycode 38 gives 30. Codes under 8 become 0, since
    // the unsigned subtraction would wrap.
    unsigned evdevCode = event.keycode >= 8 ? event.keycode - 8 : 0;
    UINT vk = KeyMapping::VirtualKey(typed);
    if (vk == 0)
        vk = KeyMapping::VirtualKey(unshifted);
    if (vk == 0)
        vk = KeyMapping::PositionVirtualKey(evdevCode);
    char32_t character = press ? KeyMapping::Character(typed, (event.state & ControlMask) != 0) : 0;
    // A symbol without a virtual key or character still makes a message, with vk 0 and the symbol
    // in keySym.
    if (vk == 0 && character == 0 && typed == NoSymbol)
        return;
    unsigned own = XkbKeysymToModifiers(display, unshifted);
    bool lock = unshifted == XK_Caps_Lock || unshifted == XK_Num_Lock;
    // The event's state predates the key, so the key's own modifier bits, whether it is a lock and
    // its direction go in as well. Alt is then judged from the result, not from event.state.
    unsigned state = context.Keyboard().StateAfter(event.state, own, lock, press);
    bool alt = (state & Mod1Mask) != 0;
    // The Win32 layout: repeat count 1 in the low word, scan code from bit 16, then Alt,
    // previously down and released in bits 29 to 31. Without Alt, evdev code 30 gives 0x001E0001
    // on the first press, 0x401E0001 on a repeat and 0xC01E0001 on release.
    DWORD flags = 1u | (evdevCode & 0xffu) << 16;
    if (alt)
        flags |= 1u << 29;
    if (repeat || !press)
        flags |= 1u << 30;
    if (!press)
        flags |= 1u << 31;
    UINT message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    MSG msg = Message(hwnd, message, vk, static_cast<LPARAM>(flags), event.x_root, event.y_root);
    msg.lPrivate = static_cast<DWORD>(character);
    msg.keySym = static_cast<DWORD>(typed);
    msg.keyState = state;
    context.Post(msg, false);
}

} // namespace winx
