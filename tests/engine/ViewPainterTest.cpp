// The painter between the engine's pictures and a window of the test X
// server, with the engine's side played by the test: what it sends for a
// resize, a capture that still shows the old size, a repeated frame over the
// lossless picture and a frame scaled away from its viewport.
#include "platform/engine/chromium/devtools/Base64.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "platform/engine/chromium/view/ViewPainter.h"
#include "platform/window/XDisplayAccess.h"

#include <png.h>
#include <turbojpeg.h>
#include <X11/Xutil.h>

namespace {

struct Sent {
    std::string method;
    Json params;
    DevToolsClient::ReplyCallback reply;
};

// Every pixel of one colour (0xRRGGBB), as BGRA bytes.
std::vector<uint8_t> Solid(int width, int height, uint32_t rgb)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = rgb & 0xff;
        bgra[i + 1] = (rgb >> 8) & 0xff;
        bgra[i + 2] = (rgb >> 16) & 0xff;
        bgra[i + 3] = 0xff;
    }
    return bgra;
}

std::vector<uint8_t> Jpeg(int width, int height, uint32_t rgb)
{
    std::vector<uint8_t> bgra = Solid(width, height, rgb);
    tjhandle encoder = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, bgra.data(), width, width * 4, height, TJPF_BGRA, &out, &size, TJSAMP_420, 80, 0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(encoder);
    return jpeg;
}

// A capture's reply: a PNG of one colour with a different pixel at 1, 1, so
// that only a lossless picture matches it exactly.
DevToolsReply Capture(int width, int height, uint32_t rgb)
{
    std::vector<uint8_t> bgra = Solid(width, height, rgb);
    bgra[(static_cast<size_t>(width) + 1) * 4] ^= 0x05;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, bgra.data(), 0, nullptr);
    DevToolsReply reply;
    reply.ok = true;
    reply.result = { { "data", Base64::Encode(std::string(png.begin(), png.end())) } };
    return reply;
}

class ViewPainterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, window);
        XSync(display, False);
        painter = ViewPainter::Create(
            static_cast<HWND>(window),
            [this](const std::string& method, Json params, DevToolsClient::ReplyCallback reply) {
                sent.push_back({ method, std::move(params), std::move(reply) });
            },
            FramePresenter::Path::Shared);
        painter->SetViewSize(200, 100);
    }
    void TearDown() override
    {
        painter.reset();
        if (display)
            XDestroyWindow(display, window);
    }

    void Frame(int width, int height, uint32_t rgb, int deviceWidth, int deviceHeight)
    {
        std::vector<uint8_t> jpeg = Jpeg(width, height, rgb);
        painter->OnFrame(jpeg.data(), jpeg.size(), deviceWidth, deviceHeight);
    }
    uint32_t Pixel(int x, int y)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xdeadbeef;
        const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
        return pixel;
    }
    // The methods sent since the last look, in order.
    std::vector<std::string> SentSinceLastLook()
    {
        std::vector<std::string> methods;
        for (size_t i = looked; i < sent.size(); ++i)
            methods.push_back(sent[i].method);
        looked = sent.size();
        return methods;
    }
    // Answers the latest capture asked for.
    void Answer(const DevToolsReply& reply)
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->method == "Page.captureScreenshot" && it->reply) {
                auto callback = std::move(it->reply);
                it->reply = nullptr;
                callback(reply);
                return;
            }
        ADD_FAILURE() << "no capture was asked for";
    }

    Display* const display = GetThreadXDisplay();
    Window window = 0;
    std::vector<Sent> sent;
    size_t looked = 0;
    std::shared_ptr<ViewPainter> painter;
};

using Methods = std::vector<std::string>;

// Chromium can miss a viewport change that arrives while a capture is under
// way; the window then kept the old size's picture.
TEST_F(ViewPainterTest, a_capture_that_still_shows_the_old_size_sets_the_viewport_again_and_is_not_drawn)
{
    Frame(200, 100, 0xff0000, 200, 100);
    painter->Resized(300, 150);
    EXPECT_EQ(
        SentSinceLastLook(), (Methods { "Emulation.setDeviceMetricsOverride", "Page.captureScreenshot" }));
    EXPECT_EQ(sent[0].params.value("width", 0), 300);
    EXPECT_EQ(sent[0].params.value("height", 0), 150);

    Answer(Capture(200, 100, 0x00ff00));
    EXPECT_EQ(
        SentSinceLastLook(), (Methods { "Emulation.setDeviceMetricsOverride", "Page.captureScreenshot" }));
    EXPECT_EQ(sent[2].params.value("width", 0), 300);
    EXPECT_NE(Pixel(100, 50), 0x00ff00u) << "the old size's capture was drawn";

    Answer(Capture(300, 150, 0x0000ff));
    EXPECT_EQ(Pixel(290, 140), 0x0000ffu);
    EXPECT_EQ(SentSinceLastLook(), Methods {}) << "nothing more once the new size is shown";
}

TEST_F(ViewPainterTest, a_frame_equal_to_the_one_before_leaves_the_lossless_picture_on_screen)
{
    Frame(200, 100, 0xff0000, 200, 100);
    painter->Resized(200, 100);
    Answer(Capture(200, 100, 0xc0c0c0));
    ASSERT_EQ(Pixel(1, 1), 0xc0c0c0u ^ 0x05u);
    Frame(200, 100, 0xff0000, 200, 100);
    EXPECT_EQ(Pixel(1, 1), 0xc0c0c0u ^ 0x05u) << "the repeated frame replaced the capture";
    Frame(200, 100, 0x0000ff, 200, 100);
    EXPECT_NE(Pixel(1, 1), 0xc0c0c0u ^ 0x05u) << "a new picture is drawn";
}

TEST_F(ViewPainterTest, a_frame_scaled_away_from_its_viewport_is_not_drawn)
{
    Frame(180, 100, 0xff0000, 200, 100);
    EXPECT_EQ(Pixel(100, 50), 0x000000u);
    Frame(200, 100, 0xff0000, 200, 100);
    EXPECT_NE(Pixel(100, 50), 0x000000u);
}

} // namespace
