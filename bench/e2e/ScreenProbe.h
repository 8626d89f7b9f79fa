// Reads what the X screen shows, for timing what a person would see: one
// pixel or a rectangle of the root window, on a connection of the caller's
// (the thread that owns it).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace bench {

// A picture as 0xRRGGBB words, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class ScreenProbe {
public:
    explicit ScreenProbe(Display* display);

    uint32_t Pixel(int x, int y) const;
    Picture Read(int x, int y, int width, int height) const;
    // Screen position of x, y in window.
    void ToScreen(Window window, int& x, int& y) const;

private:
    Display* m_display;
};

// Whether two colours are within `tolerance` in each channel (pictures from
// JPEG frames are near, not exact).
bool Near(uint32_t a, uint32_t b, int tolerance);
// Pixels that differ, and the peak signal-to-noise ratio in dB (infinite
// for equal pictures, 0 when the sizes differ).
struct Difference {
    long differing = 0;
    double psnr = 0;
};
Difference Compare(const Picture& a, const Picture& b);

} // namespace bench
