/*
 * Copies a window's pixels from the X server into a row-by-row array that the other methods read.
 * Grab fills the image; when the server refuses the window's attributes or its picture, the width
 * and height stay 0. Differences then counts the whole box as different, and SavePng returns
 * false.
 */
#include "ScreenGrab.h"

#include "platform/engine/chromium/TextPainter.h"

#include <cairo.h>
#include <X11/Xutil.h>

#include <cstdlib>

ScreenGrab ScreenGrab::Grab(Display* display, Window window)
{
    ScreenGrab image;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return image;
    XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!x)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    // The mask keeps the low 24 bits, so 0xff102030 is stored as 0x102030 and can equal a
    // painter's pixel.
    for (int y = 0; y < image.height; ++y)
        for (int col = 0; col < image.width; ++col)
            image.pixels[static_cast<size_t>(y) * image.width + col] = XGetPixel(x, col, y) & 0xffffff;
    XDestroyImage(x);
    return image;
}

int ScreenGrab::Differences(const TextPainter& painter, int x, int y, int w, int h) const
{
    int differences = 0;
    // The bounds are tested before At, which checks none. Columns outside the grab count as
    // different: a 10 x 10 box at x = -2 gives at least 20.
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            if (col < 0 || row < 0 || col >= width || row >= height
                || At(col, row) != painter.Pixel(col, row))
                ++differences;
    return differences;
}

bool ScreenGrab::SavePng(const std::string& name) const
{
    if (width == 0)
        return false;
    const char* folder = std::getenv("ZUMBRA_TEST_SHOTS");
    std::string path = std::string(folder && *folder ? folder : ".") + "/" + name;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, so each row starts at y * stride, not at y * width.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x] = At(x, y);
    // Cairo must be told that its pixels were written directly.
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}
