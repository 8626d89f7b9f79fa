// The process-wide table of our own windows: for each X window this process
// created through CreateWindowExW, its procedure, user-data slot, owner
// thread and last known size. Windows not in it belong to other clients.
#pragma once

#include "platform/window/WinTypes.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace winx {

struct WindowEntry {
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD ownerThread = 0;
    // Request serial of the creation: X events older than it are about an
    // earlier window that had the same id.
    unsigned long createSerial = 0;
    int width = 0;
    int height = 0;
    bool topLevel = false;
    bool destroying = false; // WM_DESTROY has been sent
};

class WindowTable {
public:
    static WindowTable& Instance();

    void Add(HWND hwnd, const WindowEntry& entry);
    // Returns whether the window was there.
    bool Remove(HWND hwnd);
    std::optional<WindowEntry> Find(HWND hwnd);
    // Applies `change` to the entry under the table's lock; false when absent.
    template<typename Change> bool Update(HWND hwnd, Change change)
    {
        std::lock_guard guard(m_lock);
        auto found = m_windows.find(hwnd);
        if (found == m_windows.end())
            return false;
        change(found->second);
        return true;
    }
    // Forgets every window of a thread that ends.
    void RemoveThreadWindows(DWORD threadId);

private:
    std::mutex m_lock;
    std::unordered_map<HWND, WindowEntry> m_windows;
};

} // namespace winx
