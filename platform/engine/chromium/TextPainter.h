// Plain drawing for the engine's own small windows (menu, dialogs): boxes,
// frames and one-line texts in the X server's default font, on the calling
// thread's X connection. Texts are shown as their Latin-1 part.
#pragma once

#include "platform/window/WinTypes.h"

#include <string>

class TextPainter {
public:
    explicit TextPainter(HWND hwnd);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    bool Ok() const { return m_display != nullptr; }
    void Fill(int x, int y, int width, int height, bool black);
    void Frame(int x, int y, int width, int height);
    // baseline at y
    void Text(int x, int y, const std::string& utf8);

private:
    struct _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    struct _XGC* m_gc = nullptr;
};
