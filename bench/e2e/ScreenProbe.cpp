/*
 * Copies rectangles of the root window into plain pixel arrays and compares colours or whole
 * pictures channel by channel. Pixel goes through Read, so both ask the X server afresh on each
 * call and share its failure path. ToScreen turns window coordinates into the root coordinates
 * they take.
 */
#include "ScreenProbe.h"

#include <X11/Xutil.h>

#include <cmath>
#include <limits>

namespace bench {

ScreenProbe::ScreenProbe(Display* display)
    : m_display(display)
{
}

uint32_t ScreenProbe::Pixel(int x, int y) const
{
    Picture one = Read(x, y, 1, 1);
    // A failed read gives 0, which looks the same as a black pixel.
    return one.pixels.empty() ? 0 : one.pixels[0];
}

Picture ScreenProbe::Read(int x, int y, int width, int height) const
{
    Picture picture;
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    // Set only once the image exists, so a failed read stays 0 by 0 without pixels.
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row) & 0xffffff));
    XDestroyImage(image);
    return picture;
}

void ScreenProbe::ToScreen(Window window, int& x, int& y) const
{
    Window child;
    int screenX = 0;
    int screenY = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &screenX, &screenY, &child);
    x = screenX;
    y = screenY;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        // Signed, so the result can go below zero: 0x10 against 0x20 gives -16, outside a
        // tolerance of 15 but within 16.
        const int difference = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (difference > tolerance || -difference > tolerance)
            return false;
    }
    return true;
}

Difference Compare(const Picture& a, const Picture& b)
{
    Difference result;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        result.differing = static_cast<long>(std::max(a.pixels.size(), b.pixels.size()));
        return result;
    }
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i])
            continue;
        ++result.differing;
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = static_cast<double>((a.pixels[i] >> shift) & 0xff)
                - static_cast<double>((b.pixels[i] >> shift) & 0xff);
            squares += d * d;
        }
    }
    // Equal pixels count in the mean too: one channel off by 255 among 100 pixels gives 65025 /
    // 300 = 216.75, about 24.8 dB.
    const double mean = squares / (3.0 * static_cast<double>(a.pixels.size()));
    result.psnr = mean == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mean);
    return result;
}

} // namespace bench
