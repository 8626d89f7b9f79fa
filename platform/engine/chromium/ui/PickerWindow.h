// What the layer's pickers for a page's inputs share (the calendar, the
// colour palette): a borderless window right below the element that takes
// the keyboard, drawn whole by the picker's Render, that hands clicks, keys,
// typed characters and the wheel to the picker and is dismissed by Escape or by
// losing the focus. done(value) runs once: the picked value, or an empty
// text when dismissed. Lives on the engine UI thread.
#pragma once

#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/engine/chromium/ui/PopupPlacement.h"

#include <functional>
#include <string>

class TextPainter;

class PickerWindow : public OwnedWindow {
public:
    HWND Window() const { return m_hwnd; }

protected:
    explicit PickerWindow(std::function<void(const std::string&)> done);
    ~PickerWindow() override;

    // Call once from the picker's constructor; a window that cannot be
    // made dismisses the picker.
    void OpenBelow(const char16_t* className, const char16_t* name, const PopupPlacement& placement, int width,
        int height);
    void Paint();
    void Finish(const std::string& value);

    virtual void Render(TextPainter& painter) const = 0;
    virtual void Click(int x, int y) = 0;
    // A key other than Escape.
    virtual void Key(WPARAM key) = 0;
    virtual void Character(char16_t) { }
    // A wheel turn: -1 towards the person (up), 1 away.
    virtual void Wheel(int) { }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int m_width = 0;
    int m_height = 0;
    std::function<void(const std::string&)> m_done;
};
