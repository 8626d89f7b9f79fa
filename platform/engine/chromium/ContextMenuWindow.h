// The engine's own context menu: a small top-level window at the cursor
// listing the model's items, one line each. A click on an item reports its
// command; a click elsewhere in it, or the window losing focus, dismisses
// it. Lives on the engine UI thread.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class ContextMenuWindow : public OwnedWindow {
public:
    // done(command) runs once: the chosen command id, or -1 when dismissed.
    ContextMenuWindow(CefRefPtr<CefMenuModel> model, int screenX, int screenY, std::function<void(int)> done);

    bool IsOpen() const { return m_hwnd != 0; }
    // Item lines are this high, so callers (and tests) can aim at an item.
    static constexpr int kItemHeight = 22;

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Finish(int command);

    struct Item {
        int command;
        std::string label;
    };
    std::vector<Item> m_items;
    std::function<void(int)> m_done;
    int m_width = 0;
    int m_height = 0;
};
