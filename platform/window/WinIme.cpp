// The input-method calls of WinApi.h over the thread's XInputMethod.
#include "platform/window/WinApi.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XimContext.h"
#include "platform/window/XInputMethod.h"

using winx::ThreadContext;
using winx::XimContext;

namespace {

// The context of a live window of the calling thread; null (with the error
// set) for any other window.
XimContext* ContextOf(HWND hwnd, bool create)
{
    auto entry = winx::WindowTable::Instance().Find(hwnd);
    // A window in the middle of its destruction counts as gone, so no new context is made for it.
    if (!entry || entry->destroying || entry->ownerThread != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    ThreadContext& thread = ThreadContext::Current();
    // Only a call with create set may open the input method; the others work with what the thread
    // already has and get null if there is none.
    winx::XInputMethod* method = create ? thread.EnsureInputMethod() : thread.InputMethod();
    return method ? method->Context(hwnd, create) : nullptr;
}

} // namespace

BOOL ImeEnable(HWND hwnd, BOOL enable)
{
    // The flag also serves as create, so disabling never opens an input method.
    XimContext* context = ContextOf(hwnd, enable != FALSE);
    if (context)
        context->SetEnabled(enable != FALSE);
    // Disabling succeeds without a context, as there is nothing to turn off; enabling needs one.
    return context != nullptr || !enable;
}

BOOL ImeSetCaretRect(HWND hwnd, const RECT* caret)
{
    if (!caret) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XimContext* context = ContextOf(hwnd, false);
    // Without a context the rectangle is not kept, so the caller has to set it again after
    // ImeEnable.
    if (context)
        context->SetCaret(*caret);
    return context != nullptr;
}

BOOL ImeCancelComposition(HWND hwnd)
{
    XimContext* context = ContextOf(hwnd, false);
    if (context)
        context->Cancel();
    return context != nullptr;
}

BOOL ImeGetComposition(HWND hwnd, WPARAM serial, IMECOMPOSITION* composition)
{
    XimContext* context = composition ? ContextOf(hwnd, false) : nullptr;
    return context && context->TakeComposition(serial, composition);
}
