// Pixels into a window: the engine layer's decoded frames.
#include "platform/window/WinApi.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/XDisplayAccess.h"
#include "platform/window/XErrorTrap.h"

#include <X11/Xutil.h>

// Copies a caller's BGRA rows into a window over the calling thread's X connection: it checks the
// arguments and the window's visual, wraps the pixels in an XImage without copying them, and sends
// them with a temporary GC.
BOOL DrawBitmap(HWND hwnd, int x, int y, int width, int height, const void* bgra, int stride)
{
    Display* display = winx::ThreadContext::Current().GetDisplay();
    if (!display || hwnd == 0 || !bgra || width <= 0 || height <= 0 || stride < width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XWindowAttributes attributes;
    {
        // The window may be gone already, and the X error that causes must not reach Xlib's
        // default handler, which ends the process.
        winx::XErrorTrap trap(display);
        if (!XGetWindowAttributes(display, hwnd, &attributes)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    const Visual* visual = attributes.visual;
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->c_class != TrueColor
        || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // BGRA bytes are 32-bit pixels 0xAARRGGBB in little-endian order.
    XImage* image = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
        0, static_cast<char*>(const_cast<void*>(bgra)), static_cast<unsigned>(width),
        static_cast<unsigned>(height), 32, stride);
    if (!image)
        return FALSE;
    // XCreateImage fills in the server's byte order; naming the data's real order lets XPutImage
    // swap where the two differ.
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    winx::XErrorTrap trap(display);
    GC gc = XCreateGC(display, hwnd, 0, nullptr);
    XPutImage(
        display, hwnd, gc, image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    // XDestroyImage frees data along with the image, so the pointer is detached first.
    image->data = nullptr; // the caller's pixels
    XDestroyImage(image);
    // Sends the buffered requests now, as the thread may make no further X call soon.
    XFlush(display);
    return TRUE;
}

Display* GetThreadXDisplay()
{
    return winx::ThreadContext::Current().GetDisplay();
}
