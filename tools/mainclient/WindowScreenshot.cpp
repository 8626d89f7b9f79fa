/*
 * Capture finds where a window lies on the screen, clips that rectangle to the screen's edges,
 * reads it from the root window and converts each pixel to packed 8-bit RGB, which WritePng hands
 * to libpng. Windows that are gone, unmapped or off-screen are turned away before any pixels are
 * requested.
 */
#include "tools/mainclient/WindowScreenshot.h"

#include "tools/mainclient/XErrorTrap.h"

#include <algorithm>
#include <bit>
#include <png.h>
#include <X11/Xutil.h>

namespace mainclient {
namespace {

// The 8-bit value of one colour channel of a pixel, given the channel's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // Scales the channel to 0..255 by its own maximum. For mask 0xf800 the shift is 11 and the
    // maximum 31, so a value of 16 gives 16 * 255 / 31 = 131. A zero mask had to be ruled out
    // first, as it would divide by zero.
    int shift = std::countr_zero(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    return static_cast<uint8_t>(value * 255 / max);
}

} // namespace

uint32_t RgbImage::PixelAt(int x, int y) const
{
    // Rows are packed without padding: in an image 10 wide, (2, 1) starts at byte 36. The
    // coordinates are not checked and must lie inside the image.
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return (uint32_t(rgb[at]) << 16) | (uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
}

std::optional<RgbImage> WindowScreenshot::Capture(Display* display, Window window, std::string& error)
{
    XErrorTrap trap(display);
    XWindowAttributes attrs {};
    if (!XGetWindowAttributes(display, window, &attrs) || trap.Failed()) {
        error = "the window is gone";
        return std::nullopt;
    }
    // IsViewable also requires every ancestor to be mapped.
    if (attrs.map_state != IsViewable) {
        error = "the window is not shown";
        return std::nullopt;
    }
    Window root = RootWindowOfScreen(attrs.screen);
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child);
    // XGetImage fails for an area beyond the root window, so the edges are clipped. A window 400
    // wide at x = -50 gives left 0 and right 350, an image 350 wide.
    int left = std::max(rootX, 0), top = std::max(rootY, 0);
    int right = std::min(rootX + attrs.width, WidthOfScreen(attrs.screen));
    int bottom = std::min(rootY + attrs.height, HeightOfScreen(attrs.screen));
    if (right <= left || bottom <= top || trap.Failed()) {
        error = "the window is off the screen";
        return std::nullopt;
    }
    XImage* shot = XGetImage(display, root, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!shot) {
        error = "XGetImage failed";
        return std::nullopt;
    }
    // The pixels come from the root window, so the screen's default masks apply and not those of
    // the captured window.
    Visual* visual = DefaultVisualOfScreen(attrs.screen);
    RgbImage image;
    image.width = right - left;
    image.height = bottom - top;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = Channel(pixel, visual->red_mask);
            *out++ = Channel(pixel, visual->green_mask);
            *out++ = Channel(pixel, visual->blue_mask);
        }
    }
    XDestroyImage(shot);
    return image;
}

bool WindowScreenshot::WritePng(const RgbImage& image, const std::string& path, std::string& error)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that rows are tightly packed, as RgbImage keeps them.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        error = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace mainclient
