/*
 * Takes a window through its final messages and out of the window table, children before the end
 * of their parent. The destroying flag in the table entry is the shared guard: it is set before
 * the first message, so nested calls do not send the messages twice. The X window itself is left
 * to the caller.
 */
#include "platform/window/WindowDestruction.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/WinApi.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XErrorTrap.h"
#include "platform/window/XInputMethod.h"

#include <vector>

namespace winx {

namespace {

std::vector<HWND> OwnChildren(Display* display, HWND hwnd, DWORD threadId)
{
    std::vector<HWND> children;
    if (!display)
        return children;
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    XErrorTrap trap(display);
    // A window that is already gone fails here and simply counts as having no children.
    if (!XQueryTree(display, hwnd, &root, &parent, &list, &count))
        return children;
    for (unsigned int i = count; i-- > 0;) { // topmost first, like Win32's child order
        auto entry = WindowTable::Instance().Find(static_cast<HWND>(list[i]));
        // Windows of other clients have no entry and those of other threads do not match, so both
        // are passed over.
        if (entry && entry->ownerThread == threadId && !entry->destroying)
            children.push_back(static_cast<HWND>(list[i]));
    }
    if (list)
        XFree(list);
    return children;
}

} // namespace

void WindowDestruction::Run(Display* display, HWND hwnd, DWORD threadId)
{
    WNDPROC proc = nullptr;
    WindowTable& table = WindowTable::Instance();
    // The flag is set and the procedure fetched in one Update; the procedure is called only
    // afterwards, as it may use the table itself.
    bool started = table.Update(hwnd, [&](WindowEntry& entry) {
        if (entry.destroying)
            return;
        entry.destroying = true;
        proc = entry.proc;
    });
    if (!started || !proc)
        return; // not ours, or already on its way out
    proc(hwnd, WM_DESTROY, 0, 0);
    // Asked for after WM_DESTROY, so children the procedure has just destroyed are left out. One
    // that goes later, while the list is worked through, is stopped by the check at the top of
    // Run.
    for (HWND child : OwnChildren(display, hwnd, threadId))
        Run(display, child, threadId);
    proc(hwnd, WM_NCDESTROY, 0, 0);
    // The input method belongs to the current thread's context, so it is touched only when that
    // thread is the one named by threadId.
    if (XInputMethod* method
        = threadId == GetCurrentThreadId() ? ThreadContext::Current().InputMethod() : nullptr)
        method->Forget(hwnd);
    // Last, so that the procedure can still reach its user data during WM_NCDESTROY.
    table.Remove(hwnd);
}

} // namespace winx
