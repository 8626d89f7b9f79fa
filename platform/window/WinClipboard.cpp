// The clipboard calls and the global memory blocks they take.
#include "platform/window/WinApi.h"

#include "platform/window/ClipboardServer.h"
#include "platform/window/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Hands out memory blocks with a small header in front of the payload, and collects clipboard text
// in one process-wide session. OpenClipboard records the calling thread, EmptyClipboard and
// SetClipboardData change the session for that thread only, and CloseClipboard releases it and
// publishes the text as UTF-8 if something changed. The mutex covers single calls; between them,
// openBy keeps other threads out.
struct GlobalBlock {
    SIZE_T size;
    unsigned lockCount;
    // The payload starts here and runs past the declared byte; the alignment lets callers store
    // any ordinary type in it.
    alignas(std::max_align_t) unsigned char data[1];
};

GlobalBlock* AsBlock(HGLOBAL mem)
{
    return reinterpret_cast<GlobalBlock*>(mem);
}

// Between OpenClipboard and CloseClipboard: who has it open and what was set.
struct ClipboardSession {
    std::mutex lock;
    DWORD openBy = 0;
    bool changed = false;
    std::optional<std::u16string> text;
    HGLOBAL block = nullptr; // the last block handed over; the clipboard owns it
};

ClipboardSession& Session()
{
    // Never deleted, so the session stays valid for threads still running during static
    // destruction.
    static ClipboardSession* session = new ClipboardSession;
    return *session;
}

bool OpenedByCaller(ClipboardSession& session)
{
    if (session.openBy == GetCurrentThreadId())
        return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

void ReplaceBlock(ClipboardSession& session, HGLOBAL block)
{
    // Handing over the block already held must not free it, since it stays the current one.
    if (session.block && session.block != block)
        GlobalFree(session.block);
    session.block = block;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // Zero bytes still reserve one, while size keeps the 0 asked for. With data at offset 16, a
    // request for 10 bytes takes 26.
    size_t total = offsetof(GlobalBlock, data) + (bytes ? bytes : 1);
    void* memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!memory)
        return nullptr;
    auto* block = static_cast<GlobalBlock*>(memory);
    block->size = bytes;
    block->lockCount = 0;
    return reinterpret_cast<HGLOBAL>(block);
}

LPVOID GlobalLock(HGLOBAL mem)
{
    if (!mem)
        return nullptr;
    ++AsBlock(mem)->lockCount;
    return AsBlock(mem)->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    if (!mem || AsBlock(mem)->lockCount == 0)
        return FALSE;
    // TRUE while locks remain, so the unlock that brings the count to 0 answers FALSE.
    return --AsBlock(mem)->lockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    std::free(mem);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    return mem ? AsBlock(mem)->size : 0;
}

BOOL OpenClipboard(HWND)
{
    ClipboardSession& session = Session();
    std::lock_guard guard(session.lock);
    DWORD self = GetCurrentThreadId();
    // The thread that has it open may open it again; nothing is counted, so one CloseClipboard
    // ends it.
    if (session.openBy != 0 && session.openBy != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    session.openBy = self;
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardSession& session = Session();
    std::lock_guard guard(session.lock);
    if (!OpenedByCaller(session))
        return FALSE;
    session.text.reset();
    ReplaceBlock(session, nullptr);
    session.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem)
{
    ClipboardSession& session = Session();
    std::lock_guard guard(session.lock);
    if (!OpenedByCaller(session))
        return nullptr;
    if (format != CF_UNICODETEXT || !mem) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The text ends at its NUL or at the end of the block.
    auto units = reinterpret_cast<const char16_t*>(AsBlock(mem)->data);
    // An odd last byte is left out: a block of 7 bytes holds 3 units.
    size_t capacity = GlobalSize(mem) / sizeof(char16_t);
    size_t length = 0;
    while (length < capacity && units[length] != 0)
        ++length;
    // Publishing uses this copy; the block itself is only kept to be freed when it is replaced.
    session.text = std::u16string(units, length);
    ReplaceBlock(session, mem);
    session.changed = true;
    return mem;
}

BOOL CloseClipboard()
{
    ClipboardSession& session = Session();
    std::lock_guard guard(session.lock);
    if (!OpenedByCaller(session))
        return FALSE;
    session.openBy = 0;
    if (!session.changed)
        return TRUE;
    session.changed = false;
    std::optional<winx::SelectionText> content;
    // After EmptyClipboard alone, content stays unset; a text of length 0 that was set is still
    // published as a text.
    if (session.text)
        content = winx::SelectionText { winx::Utf16ToUtf8(*session.text), {} };
    if (!winx::ClipboardServer::Instance().Publish(winx::XSelection::Clipboard, std::move(content))) {
        SetLastError(ERROR_DISPLAY_UNAVAILABLE);
        return FALSE;
    }
    return TRUE;
}
