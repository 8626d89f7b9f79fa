// The screenshot shows what the screen shows of a window: its own pixels
// and those of its children, read back from the PNG it writes.
// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "tools/mainclient/WindowScreenshot.h"

#include <filesystem>
#include <png.h>
#include <unistd.h>

using namespace mainclient;

namespace {

// Each test opens its own connection to the X server, so windows left behind by a failed assertion
// vanish when that connection closes.
class a_screenshot : public testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display";
        // Synchronous mode makes Xlib calls wait for the server, so a window is created and mapped
        // before Capture looks at it.
        XSynchronize(m_display, True);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after the assertion in SetUp has failed, and
        // XCloseDisplay must not get a null pointer.
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The border is 0, so the visible area is exactly w by h. Nothing is drawn: the server fills
    // the window with its background, and the tests read that colour back as 0xRRGGBB.
    Window Shown(Window parent, int x, int y, int w, int h, unsigned long colour)
    {
        Window window = XCreateSimpleWindow(m_display, parent, x, y, w, h, 0, 0, colour);
        XMapWindow(m_display, window);
        return window;
    }

    Display* m_display = nullptr;
};

TEST_F(a_screenshot, holds_the_window_and_its_child_and_survives_the_png)
{
    Window top = Shown(DefaultRootWindow(m_display), 50, 60, 120, 80, 0xff0000);
    Shown(top, 20, 10, 40, 30, 0x0000ff); // a child, as the web process draws one
    XSync(m_display, False);

    std::string error;
    auto image = WindowScreenshot::Capture(m_display, top, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, 80);
    EXPECT_EQ(image->PixelAt(0, 0), 0xff0000u);
    EXPECT_EQ(image->PixelAt(119, 79), 0xff0000u);
    // The child covers x 20 to 59 and y 10 to 39. Its first and last pixels must be blue, and (60,
    // 40), one step past the corner, must be red again.
    EXPECT_EQ(image->PixelAt(20, 10), 0x0000ffu);
    EXPECT_EQ(image->PixelAt(59, 39), 0x0000ffu);
    EXPECT_EQ(image->PixelAt(60, 40), 0xff0000u);

    std::string path = testing::TempDir() + "shot-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(WindowScreenshot::WritePng(*image, path, error)) << error;
    // libpng's simplified reader needs a zeroed structure with the version set before the first
    // call.
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    // Must come after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 120 * 80 * 3 = 28800 bytes.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) << png.message;
    EXPECT_EQ(png.width, 120u);
    EXPECT_EQ(png.height, 80u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.end()), image->rgb);
    std::filesystem::remove(path);
    XDestroyWindow(m_display, top);
}

TEST_F(a_screenshot, of_a_window_off_the_screen_is_cut_to_the_screen)
{
    int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    // Only 30 of the 100 columns are on the screen, so x = 29 is the last column of the image.
    Window top = Shown(DefaultRootWindow(m_display), screenWidth - 30, 0, 100, 20, 0x00ff00);
    std::string error;
    auto image = WindowScreenshot::Capture(m_display, top, error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 30);
    EXPECT_EQ(image->PixelAt(29, 19), 0x00ff00u);
    XDestroyWindow(m_display, top);
}

TEST_F(a_screenshot, of_a_hidden_or_destroyed_window_is_refused_with_a_reason)
{
    Window hidden = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
    std::string error;
    EXPECT_FALSE(WindowScreenshot::Capture(m_display, hidden, error));
    EXPECT_EQ(error, "the window is not shown");
    XDestroyWindow(m_display, hidden);
    // The same id now names no window. Xlib's default error handler would end the program on such
    // an id, so Capture has to return with a reason of its own.
    EXPECT_FALSE(WindowScreenshot::Capture(m_display, hidden, error));
    EXPECT_EQ(error, "the window is gone");
}

} // namespace
