// A BGRA picture that can be put into an X window, row bands at a time: the
// base of the shared-memory image and of the plain one. Pixels are 32-bit
// 0xAARRGGBB words in the byte order of this machine (B, G, R, A bytes), as
// the decoders write them and as a 24-bit TrueColor server reads them.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

class WindowImage {
public:
    virtual ~WindowImage() = default;
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    int Width() const { return m_image->width; }
    int Height() const { return m_image->height; }
    int Stride() const { return m_image->bytes_per_line; }
    uint8_t* Pixels() { return reinterpret_cast<uint8_t*>(m_image->data); }
    const uint8_t* Row(int y) const { return reinterpret_cast<const uint8_t*>(m_image->data) + y * Stride(); }

    // Waits, if need be, until the server no longer reads the pixels, so
    // that they can be written.
    virtual void WaitUntilFree() { }
    // Queues rows [y, y + rows) into drawable at the same place. Nothing is
    // flushed: the caller flushes once after its last band.
    virtual void Put(Drawable drawable, GC gc, int y, int rows) = 0;

protected:
    WindowImage(Display* display, XImage* image)
        : m_display(display)
        , m_image(image)
    {
    }

    Display* const m_display;
    XImage* const m_image;
};
