// DrawBitmap, read back by another client. Reading pixels needs a window
// nothing covers, so this runs on the screen of its own.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "ForeignClient.h"
#include "WindowTestSupport.h"

#include "platform/window/WinApi.h"

#include <X11/Xutil.h>

namespace {

constexpr DWORD kChildStyle = 0x46010000;

TEST(Drawing, draw_bitmap_puts_bgra_pixels_into_the_window)
{
    ForeignClient main;
    RegisterRecordingClass(u"drawtest");
    uint32_t top = main.CreateTopLevel(0, 0, 100, 100);
    HWND child = CreateWindowExW(
        0, u"drawtest", nullptr, kChildStyle | WS_VISIBLE, 10, 10, 40, 30, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindowVisible(child));
    // Two rows of three pixels, each row padded to 16 bytes; bytes B, G, R, A.
    // clang-format off
    const uint8_t pixels[32] = {
        0x00, 0x00, 0xff, 0xff,  0x00, 0xff, 0x00, 0xff,  0xff, 0x00, 0x00, 0xff,  0, 0, 0, 0,
        0x11, 0x22, 0x33, 0xff,  0x44, 0x55, 0x66, 0xff,  0x77, 0x88, 0x99, 0xff,  0, 0, 0, 0,
    };
    // clang-format on
    ASSERT_TRUE(DrawBitmap(child, 5, 6, 3, 2, pixels, 16));
    XImage* image = XGetImage(main.display(), child, 5, 6, 3, 2, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0xff0000u); // red
    EXPECT_EQ(XGetPixel(image, 1, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(XGetPixel(image, 2, 0) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(XGetPixel(image, 0, 1) & 0xffffff, 0x332211u);
    EXPECT_EQ(XGetPixel(image, 2, 1) & 0xffffff, 0x998877u);
    XDestroyImage(image);
    EXPECT_FALSE(DrawBitmap(child, 0, 0, 3, 2, pixels, 8)); // stride shorter than a row
    DestroyWindow(child);
}

} // namespace
