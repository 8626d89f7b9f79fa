// The frame presenter against the test X server, through shared memory and
// through the plain put: what it puts is exactly in the window, pictures
// that change a few rows send only those rows, and a repaint restores lost
// pixels.
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) break gtest's names.
#include "platform/engine/chromium/view/FramePresenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Path = FramePresenter::Path;

// These names become part of the test names, where gtest allows only letters, digits and
// underscores.
std::string PathName(Path path)
{
    return path == Path::Shared ? "shared_memory" : "plain_put";
}

} // namespace

// gtest prints parameters with this.
void PrintTo(Path path, std::ostream* out)
{
    *out << PathName(path);
}

namespace {

// A picture as 0xRRGGBB words, row after row.
struct Picture {
    int width;
    int height;
    std::vector<uint32_t> pixels;

    // Different in every pixel for each seed, so a misplaced row shows.
    static Picture Noise(int width, int height, uint32_t seed)
    {
        Picture p { width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height) };
        // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by design, so
        // a seed gives the same picture in each run.
        uint32_t state = seed * 2654435761u + 1;
        for (auto& px : p.pixels) {
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves a 24-bit colour with a zero top byte: 0x12345678
            // becomes 0x123456.
            px = state >> 8;
        }
        return p;
    }
    uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

// gtest makes a new fixture for each test and path, so no test sees the window, connection or
// presenter of another.
class FramePresenterTest : public testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr) << "needs the test X server";
        XSetWindowAttributes attributes {};
        // Keeps a window manager from moving, resizing or framing the window, so its pixels stay
        // where the tests read them.
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        // Must come before the mapping: an Expose sent earlier than this selection would not be
        // reported, and the wait below would never end.
        XSelectInput(display, window, ExposureMask);
        XMapRaised(display, window);
        XEvent event;
        // Mapping is only a request, and what is drawn before the window is viewable is lost. The
        // first Expose tells that drawing will stay.
        XWindowEvent(display, window, ExposureMask, &event);
        presenter = std::make_unique<FramePresenter>(display, window, GetParam());
        ASSERT_TRUE(presenter->Ok());
    }
    void TearDown() override
    {
        // The presenter was given the display and the window, so it goes before both.
        presenter.reset();
        // TearDown also runs after SetUp failed, so display can be null here.
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // Puts a picture up the way a caller of the presenter does: Begin hands out a buffer and its
    // stride, the rows are copied in, Present sends them. Rows are copied singly because the
    // stride may be more than width * 4.
    void Show(const Picture& picture)
    {
        int stride = 0;
        uint8_t* pixels = presenter->Begin(picture.width, picture.height, stride);
        ASSERT_NE(pixels, nullptr);
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * stride, picture.pixels.data() + y * picture.width,
                static_cast<size_t>(picture.width) * 4);
        presenter->Present();
    }
    // The window's pixels that differ from the picture (its area only).
    int DifferingPixels(const Picture& picture)
    {
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height), AllPlanes, ZPixmap);
        // No image counts as every pixel wrong, so a check for 0 fails instead of passing unseen.
        if (!image)
            return picture.width * picture.height;
        int differing = 0;
        // Only the low 24 bits are compared, since the top byte holds no colour.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                differing += (XGetPixel(image, x, y) & 0xffffff)
                    != (picture.pixels[y * picture.width + x] & 0xffffff);
        XDestroyImage(image);
        return differing;
    }

    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    Display* const display = XOpenDisplay(nullptr);
    Window window = 0;
    std::unique_ptr<FramePresenter> presenter;
};

TEST_P(FramePresenterTest, takes_the_path_asked_for_on_a_server_with_shared_memory)
{
    // A silent fall back to the other path would still put the right pixels up, so the pixel
    // checks alone would miss it.
    EXPECT_EQ(presenter->ActivePath(), GetParam());
}

TEST_P(FramePresenterTest, a_presented_picture_is_in_the_window_pixel_for_pixel)
{
    Picture first = Picture::Noise(kWidth, kHeight, 1);
    Show(first);
    EXPECT_EQ(DifferingPixels(first), 0);
    // Nothing was shown before, so there is nothing to compare with and all 120 rows go.
    EXPECT_EQ(presenter->RowsLastSent(), kHeight);
    // Many pictures in a row with no wait between them: each buffer is
    // written only once the server has read it.
    Picture last = first;
    for (uint32_t seed = 2; seed < 40; ++seed) {
        last = Picture::Noise(kWidth, kHeight, seed);
        Show(last);
    }
    EXPECT_EQ(DifferingPixels(last), 0);
}

TEST_P(FramePresenterTest, only_the_rows_that_changed_are_sent_and_the_window_shows_the_new_picture)
{
    Picture before = Picture::Noise(kWidth, kHeight, 7);
    Show(before);
    Show(before); // the second buffer holds it too
    EXPECT_EQ(presenter->RowsLastSent(), 0) << "an unchanged picture sends nothing";

    struct Case {
        const char* what;
        std::vector<int> rows;
        // The upper bound on rows sent: 40, 43 and 45 may go as the band 40 to 45, which is 6
        // rows, while 10 and 90 must not drag along the rows between them.
        int mostSent;
    };
    const Case cases[] = {
        { "one pixel in the first row", { 0 }, 1 },
        { "the last row", { kHeight - 1 }, 1 },
        { "two rows far apart", { 10, 90 }, 2 },
        { "rows close together, sent as one band", { 40, 43, 45 }, 6 },
    };
    // Each case starts from the picture the last one left in the window, so only its own rows
    // differ.
    Picture shown = before;
    for (const Case& c : cases) {
        Picture next = shown;
        // Flips the green byte of one pixel, which surely changes it; the column follows the row,
        // so row 119 changes column 119.
        for (int y : c.rows)
            next.Row(y)[y % kWidth] ^= 0x00ff00;
        Show(next);
        EXPECT_LE(presenter->RowsLastSent(), c.mostSent) << c.what;
        // Fewer rows than were changed would mean that a change was left out.
        EXPECT_GE(presenter->RowsLastSent(), static_cast<int>(c.rows.size())) << c.what;
        EXPECT_EQ(DifferingPixels(next), 0) << c.what;
        shown = next;
    }
}

TEST_P(FramePresenterTest, a_picture_of_another_size_is_sent_whole)
{
    Show(Picture::Noise(kWidth, kHeight, 3));
    // 80 by 40, and only that corner of the window is compared afterwards.
    Picture smaller = Picture::Noise(kWidth / 2, kHeight / 3, 4);
    Show(smaller);
    EXPECT_EQ(presenter->RowsLastSent(), smaller.height);
    EXPECT_EQ(DifferingPixels(smaller), 0);
    // Going back to the first size must send everything again, not just the rows that differ from
    // an older picture.
    Picture back = Picture::Noise(kWidth, kHeight, 5);
    Show(back);
    EXPECT_EQ(presenter->RowsLastSent(), kHeight);
    EXPECT_EQ(DifferingPixels(back), 0);
}

TEST_P(FramePresenterTest, a_repaint_restores_pixels_the_window_lost)
{
    Picture picture = Picture::Noise(kWidth, kHeight, 9);
    Show(picture);
    // Fills the window with its background, pixel 0, without going through the presenter.
    XClearWindow(display, window);
    // Makes sure that pixels were really lost; otherwise the check after the repaint would prove
    // nothing.
    ASSERT_GT(DifferingPixels(picture), 0);
    presenter->Repaint();
    EXPECT_EQ(DifferingPixels(picture), 0);
}

// Runs each test above once per path, with the path's name in place of a bare index at the end of
// the test name.
INSTANTIATE_TEST_SUITE_P(Paths, FramePresenterTest, testing::Values(Path::Shared, Path::Plain),
    [](const testing::TestParamInfo<Path>& info) { return PathName(info.param); });

} // namespace
