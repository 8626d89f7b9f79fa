/*
 * Pairs an XImage with a pixel vector that it points into but does not own; creation, upload and
 * destruction all keep to that split.
 */
#include "platform/engine/chromium/view/PlainImage.h"

#include <X11/Xutil.h>

std::unique_ptr<PlainImage> PlainImage::Create(
    Display* display, Visual* visual, int depth, int width, int height)
{
    // Servers with 24-bit depth keep 32 bits per pixel in ZPixmap images.
    const int stride = width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
        reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width), static_cast<unsigned>(height),
        32, stride);
    if (!image)
        return nullptr;
    // Little-endian 32-bit pixels lie in memory as B, G, R, A, the order the decoders write.
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    // Moving the vector keeps its heap block, so the pointer the image holds stays valid.
    return std::unique_ptr<PlainImage>(new PlainImage(display, image, std::move(pixels)));
}

PlainImage::PlainImage(Display* display, XImage* image, std::vector<uint8_t> pixels)
    : WindowImage(display, image)
    , m_pixels(std::move(pixels))
{
}

PlainImage::~PlainImage()
{
    // XDestroyImage would otherwise free the vector's memory itself.
    m_image->data = nullptr; // m_pixels' own
    XDestroyImage(m_image);
}

void PlainImage::Put(Drawable drawable, GC gc, int y, int rows)
{
    XPutImage(m_display, drawable, gc, m_image, 0, y, 0, y, static_cast<unsigned>(Width()),
        static_cast<unsigned>(rows));
}
