// The engine's own context menu: a small top-level window at the cursor
// (kept on the screen) listing the model's items, one line each, in the
// system's fonts. The item under the pointer or chosen with the list keys
// (ListKeys) is highlighted; a click, Enter or Space reports its command; Escape, a click
// elsewhere in it, or the window losing focus dismisses it. Lives on the
// engine UI thread.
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
    // Items start this far below the top and are this high, so callers
    // (and tests) can aim at an item.
    static constexpr int kTopPadding = 4;
    static constexpr int kItemHeight = 26;
    // The window's name, by which tests find it on the screen.
    static constexpr char16_t kWindowName[] = u"menu";

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Finish(int command);
    // The item at y of the window, or -1.
    int ItemAt(int x, int y) const;
    // The row a move of the highlight by rows lands on.
    int Moved(int rows) const;
    void Highlight(int index);

    struct Item {
        int command;
        std::string label;
    };
    std::vector<Item> m_items;
    std::function<void(int)> m_done;
    int m_width = 0;
    int m_height = 0;
    int m_highlighted = -1;
};
