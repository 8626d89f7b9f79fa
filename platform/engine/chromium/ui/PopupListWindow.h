// The engine's own list pop-up for a page's <select> and for the
// suggestions of an <input list>: a borderless window right below the
// element (above it where the screen ends, right-aligned for right-to-left
// text), at least as wide as the element, listing the choices in the page's
// font size with group headings and disabled entries greyed, a long list
// opening with its chosen entry in the middle. The pointer
// highlights, a click picks, the wheel scrolls a long list. A select's list
// takes the keyboard (Up, Down, Home, End, Page Up/Down, a letter jumps to
// the next entry starting with it, Enter or Space picks, Escape or losing
// the focus dismisses); a suggestion list leaves the keyboard to the page,
// which hands the keys that move through it over (Move, PickHighlighted).
// Lives on the engine UI thread.
#pragma once

#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/engine/chromium/ui/PopupPlacement.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class TextPainter;

class PopupListWindow : public OwnedWindow {
public:
    struct Item {
        std::string text;
        bool disabled = false;
        bool group = false;
    };
    using Placement = PopupPlacement;
    static constexpr int kMaxRows = 20;

    // done(index) runs once: the picked entry, or -1 when dismissed.
    PopupListWindow(
        std::vector<Item> items, int highlighted, const Placement& placement, std::function<void(int)> done);

    HWND Window() const { return m_hwnd; }
    bool TakesKeyboard() const { return m_placement.takesKeyboard; }
    // Moves the highlight over the entries that can be picked.
    void Move(int step);
    // Picks the highlighted entry; false when none is.
    bool PickHighlighted();
    // Dismisses the list.
    void Dismiss() { Finish(-1); }
    int RowHeight() const { return m_rowHeight; }
    // The first entry shown at the top.
    int FirstShown() const { return m_top; }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Render(TextPainter& painter) const;
    int RowAt(int y) const;
    // The next entry that can be picked from `from` going by `step`, or -1.
    int Pickable(int from, int step) const;
    void SetHighlight(int index);
    void ScrollTo(int index);
    void JumpToLetter(char16_t letter);
    void Finish(int index);

    std::vector<Item> m_items;
    Placement m_placement;
    std::function<void(int)> m_done;
    int m_highlight = -1;
    int m_top = 0;
    int m_rows = 0;
    int m_rowHeight = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_indentOptions = false;
};
