// Text and boxes for the engine layer's own windows (dialogs, menus,
// tooltips, pickers, the file chooser), drawn with Pango and Cairo into an
// off-screen image the size of the window. Any Unicode text shows in the
// system's fonts (fontconfig finds a font for each character: CJK, emoji),
// a text laid out in a box wraps at its width, and a paragraph follows its
// own direction (right-to-left text starts at the right). Show() puts the
// whole image into the window at once, so it never flickers. Measure() sizes
// a text before any window exists. Works on any thread; the image is the
// painter's own, Show() uses the calling thread's X connection.
#pragma once

#include "platform/window/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

struct TextStyle {
    enum class Align { Start, Centre, End };
    int pixelSize = 13;
    bool bold = false;
    uint32_t rgb = 0x202124; // 0xRRGGBB
    // The box the text is laid out in: 0 gives one line as long as the text.
    int width = 0;
    // In a box: wrap at its width (true) or stay on one line, cut with "..."
    bool wrap = true;
    // When wrapping: at most this many lines, the last cut with "..." (0: all).
    int maxLines = 0;
    // Start and End follow the paragraph's direction.
    Align align = Align::Start;
};

struct TextExtent {
    int width = 0;
    int height = 0;
    int lines = 0;
    // Characters no installed font could show (drawn as boxes).
    int missingGlyphs = 0;
};

class TextPainter {
public:
    TextPainter(int width, int height);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Fill(int x, int y, int width, int height, uint32_t rgb);
    // A rectangle's outline, lineWidth pixels wide, inside the rectangle.
    void Frame(int x, int y, int width, int height, uint32_t rgb, int lineWidth = 1);
    // Lays the text out with its box's top-left corner at x, y.
    TextExtent Text(int x, int y, const std::string& utf8, const TextStyle& style = {});
    // Copies the image into the window at 0, 0.
    bool Show(HWND hwnd) const;
    // One pixel of the image, 0xRRGGBB.
    uint32_t Pixel(int x, int y) const;

    static TextExtent Measure(const std::string& utf8, const TextStyle& style = {});
    // Whether the text's first strong character is right-to-left.
    static bool IsRightToLeft(const std::string& utf8);

private:
    struct Surface;
    std::unique_ptr<Surface> m_surface;
    int m_width;
    int m_height;
};
