// A WindowImage in this process's memory, put with XPutImage: the pixels
// travel through the X socket. The fallback when the server offers no
// shared memory; Xlib copies the rows into its request buffer, so the
// pixels are free again as soon as Put returns.
#pragma once

#include "platform/engine/chromium/view/WindowImage.h"

#include <memory>
#include <vector>

class PlainImage : public WindowImage {
public:
    static std::unique_ptr<PlainImage> Create(
        Display* display, Visual* visual, int depth, int width, int height);
    ~PlainImage() override;

    void Put(Drawable drawable, GC gc, int y, int rows) override;

private:
    PlainImage(Display* display, XImage* image, std::vector<uint8_t> pixels);

    std::vector<uint8_t> m_pixels;
};
