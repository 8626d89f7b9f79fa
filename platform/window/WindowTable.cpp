/*
 * Keeps the process's window entries in one hash map behind a single mutex. Find returns a copy
 * made under the lock, so changing that copy leaves the table alone; a stored entry changes
 * through Update or another Add.
 */
#include "platform/window/WindowTable.h"

namespace winx {

WindowTable& WindowTable::Instance()
{
    // Never destroyed: threads that end during process exit still reach it.
    static WindowTable* table = new WindowTable;
    return *table;
}

void WindowTable::Add(HWND hwnd, const WindowEntry& entry)
{
    std::lock_guard guard(m_lock);
    // Replaces an entry left under a reused handle.
    m_windows[hwnd] = entry;
}

bool WindowTable::Remove(HWND hwnd)
{
    std::lock_guard guard(m_lock);
    return m_windows.erase(hwnd) > 0;
}

std::optional<WindowEntry> WindowTable::Find(HWND hwnd)
{
    std::lock_guard guard(m_lock);
    auto found = m_windows.find(hwnd);
    if (found == m_windows.end())
        return std::nullopt;
    return found->second;
}

void WindowTable::RemoveThreadWindows(DWORD threadId)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_windows, [threadId](const auto& item) { return item.second.ownerThread == threadId; });
}

} // namespace winx
