// The small window a title tooltip shows in: a pale box with a thin frame
// and the text in the system's fonts (TextPainter), wrapped at 400 pixels,
// just below the given screen point and kept on the screen. It is an
// override-redirect window, as tooltips are on X: no window manager frames
// or focuses it. Lives on the engine UI thread.
#pragma once

#include "platform/engine/chromium/OwnedWindow.h"

#include <string>

class TooltipWindow : public OwnedWindow {
public:
    TooltipWindow(const std::string& text, int screenX, int screenY);
    ~TooltipWindow() override = default;

    HWND Window() const { return m_hwnd; }

private:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();

    std::string m_text;
    int m_width = 0;
    int m_height = 0;
};
