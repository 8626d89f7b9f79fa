// What a browser's window shows against the engine's own rendering, on the
// test X server: a still page ends with exactly the pixels of the engine's
// lossless capture, and every resize, growing or shrinking, is followed by
// a picture at the new size, even when Chromium sends no frame for it.
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/devtools/Base64.h"

// Xlib after the engine headers: its macros (None, Bool) break them.
#include "PageWindowTest.h"
#include "ScreenGrab.h"

#include <png.h>

#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Decoded with libpng's plain reader, apart from the window's own decoder.
ScreenGrab DecodePng(const std::string& data)
{
    ScreenGrab picture;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            picture.pixels.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    }
    png_image_free(&image);
    return picture;
}

class EngineDrawingTest : public PageWindowTest {
protected:
    void SetUp() override
    {
        PageWindowTest::SetUp();
        XResizeWindow(display, foreign.parent, 700, 500);
    }
    void Open(const std::string& path, const std::string& html, int width, int height)
    {
        window = PageWindowTest::Open(client, path, html, CefRect { 0, 0, width, height });
        ASSERT_NE(window, 0u);
    }
    // The engine's own lossless capture of the page, over DevTools.
    ScreenGrab EngineCapture()
    {
        auto* browser = dynamic_cast<ChromiumBrowser*>(client->Browser().get());
        if (!browser)
            return {};
        auto promise = std::make_shared<std::promise<std::string>>();
        std::future<std::string> png = promise->get_future();
        browser->Command(
            "Page.captureScreenshot", { { "format", "png" } }, [promise](const DevToolsReply& reply) {
                promise->set_value(reply.ok ? reply.result.value("data", "") : std::string());
            });
        if (png.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return {};
        std::vector<unsigned char> bytes;
        Base64::Decode(png.get(), bytes);
        return DecodePng(std::string(bytes.begin(), bytes.end()));
    }
    ScreenGrab Shown() { return ScreenGrab::Grab(display, window); }
    static int Differing(const ScreenGrab& a, const ScreenGrab& b)
    {
        if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
            return a.width * a.height;
        int differing = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            differing += a.pixels[i] != b.pixels[i];
        return differing;
    }
    // Frames come as JPEG: colours are near, not exact.
    static bool Near(uint32_t a, uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            int ca = static_cast<int>((a >> shift) & 0xff);
            int cb = static_cast<int>((b >> shift) & 0xff);
            if (ca - cb > 24 || cb - ca > 24)
                return false;
        }
        return true;
    }
    // Polls, without timing anything: the bound only ends a failing case.
    static bool Eventually(const std::function<bool()>& condition, int boundMs = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        while (!condition()) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    CefWindowHandle window = 0;
};

// The screencast's JPEG frames fringe coloured text; only the lossless
// capture drawn once the page is still gives the engine's own pixels.
TEST_F(EngineDrawingTest, a_still_page_ends_with_exactly_the_pixels_of_the_engines_lossless_capture)
{
    std::string body;
    for (int i = 0; i < 12; ++i)
        body += "<p style='margin:2px;color:" + std::string(i % 2 ? "#e00000" : "#00a000")
            + "'>Static text, line " + std::to_string(i)
            + ": the quick brown fox jumps over the lazy dog</p>";
    Open("/text", "<body style='margin:4px;font:13px sans-serif;background:#fff'>" + body + "</body>", 420,
        300);
    const ScreenGrab engine = EngineCapture();
    ASSERT_EQ(engine.width, 420);
    ASSERT_EQ(engine.height, 300);
    int differing = -1;
    EXPECT_TRUE(Eventually([&] { return (differing = Differing(Shown(), engine)) == 0; }))
        << differing << " pixels differ from the engine's capture";
}

// Chromium sends no frame after about half of the viewport changes of a
// still page; the window then kept the picture of the old size.
TEST_F(EngineDrawingTest, every_resize_growing_or_shrinking_is_followed_by_a_picture_at_the_new_size)
{
    // A blue frame along the viewport's edges, white inside.
    Open("/edges",
        "<style>html,body{margin:0;height:100%}body{box-sizing:border-box;border:6px solid #0000ff;"
        "background:#ffffff}</style><body></body>",
        300, 200);
    ASSERT_TRUE(Eventually([&] { return Near(Shown().At(297, 197), 0x0000ff); }));
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = { { 360, 240 }, { 240, 160 }, { 480, 160 }, { 200, 320 }, { 640, 480 }, { 300, 200 },
        { 300, 260 }, { 320, 260 } };
    for (const Size& size : sizes) {
        XResizeWindow(display, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XFlush(display);
        // The new bottom-right corner is blue and just inside it white.
        EXPECT_TRUE(Eventually([&] {
            const ScreenGrab shown = Shown();
            return shown.width == size.width && shown.height == size.height
                && Near(shown.At(size.width - 3, size.height - 3), 0x0000ff)
                && Near(shown.At(size.width - 12, size.height - 12), 0xffffff)
                && Near(shown.At(size.width - 3, size.height / 2), 0x0000ff);
        })) << "no picture at "
            << size.width << "x" << size.height;
    }
}

} // namespace
