/*
 * Replaces the clipboard's content with UTF-16 text, copied with its terminator into a movable
 * global block, and reports whether the clipboard accepted it.
 */
#include "browser/ClipboardText.h"

#include "platform/window/WinApi.h"

#include <cstring>

bool SetClipboardText(const std::u16string& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    bool bPlaced = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(block)) {
            std::memcpy(data, text.c_str(), bytes);
            GlobalUnlock(block);
            // From here on the clipboard owns the block.
            bPlaced = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // A block the clipboard did not take still belongs to this function.
        if (!bPlaced)
            GlobalFree(block);
    }
    CloseClipboard();
    return bPlaced;
}
