/*
 * Draws pictures through two images that trade places: Begin hands out m_next for writing, and
 * Present puts what differs from m_shown and swaps them. Each picture needs its own Begin before
 * Present, since after a swap m_next holds an older picture. Repaint puts m_shown again without
 * comparing.
 */
#include "platform/engine/chromium/view/FramePresenter.h"

#include "platform/engine/chromium/view/PlainImage.h"
#include "platform/engine/chromium/view/SharedImage.h"

#include <cstring>

namespace {

// Unchanged rows between two changed bands closer than this are sent with
// them: one request instead of two costs less than the few rows.
constexpr int kMergeGap = 8;

} // namespace

FramePresenter::FramePresenter(Display* display, Window window, Path wanted)
    : m_display(display)
    , m_window(window)
    , m_path(wanted)
{
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, window, &attributes))
        return;
    const Visual* visual = attributes.visual;
    // The decoders write B, G, R, A bytes: 0xAARRGGBB pixels.
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->c_class != TrueColor
        || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return;
    m_visual = attributes.visual;
    m_depth = attributes.depth;
    if (m_path == Path::Shared && !SharedImage::Offered(display))
        m_path = Path::Plain;
    // Ok() tests this context, so after each early return above Begin gives null.
    m_gc = XCreateGC(display, window, 0, nullptr);
}

FramePresenter::~FramePresenter()
{
    m_shown.reset();
    m_next.reset();
    if (m_gc)
        XFreeGC(m_display, m_gc);
}

std::unique_ptr<WindowImage> FramePresenter::MakeImage(int width, int height)
{
    if (m_path == Path::Shared) {
        if (auto image = SharedImage::Create(m_display, m_visual, m_depth, width, height))
            return image;
        // The server refused the segment: it will not take the next one either.
        m_path = Path::Plain;
    }
    return PlainImage::Create(m_display, m_visual, m_depth, width, height);
}

// A reused buffer still holds an older picture, so the caller must write all the rows, not just
// those that changed.
uint8_t* FramePresenter::Begin(int width, int height, int& stride)
{
    if (!Ok() || width <= 0 || height <= 0)
        return nullptr;
    if (!m_next || m_next->Width() != width || m_next->Height() != height) {
        m_next.reset();
        m_next = MakeImage(width, height);
        if (!m_next)
            return nullptr;
    }
    // An earlier put of this image may still be under way, and writing now could change pixels the
    // server has yet to read.
    m_next->WaitUntilFree();
    stride = m_next->Stride();
    return m_next->Pixels();
}

void FramePresenter::Present()
{
    if (!m_next)
        return;
    const bool comparable
        = m_shown && m_shown->Width() == m_next->Width() && m_shown->Height() == m_next->Height();
    if (comparable) {
        m_rowsLastSent = PutChangedRows();
    } else {
        PutRows(*m_next, 0, m_next->Height());
        m_rowsLastSent = m_next->Height();
    }
    if (m_rowsLastSent > 0)
        XFlush(m_display);
    // After a change of size m_next is left with the old size, and the next Begin replaces it.
    std::swap(m_shown, m_next);
}

void FramePresenter::Repaint()
{
    if (!m_shown)
        return;
    PutRows(*m_shown, 0, m_shown->Height());
    XFlush(m_display);
}

int FramePresenter::PutChangedRows()
{
    // Pixels take 4 bytes; padding at the end of a row is not compared.
    const size_t rowBytes = static_cast<size_t>(m_next->Width()) * 4;
    const int height = m_next->Height();
    int sent = 0;
    int start = -1;
    int end = -1; // one past the band's last changed row
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(m_next->Row(y), m_shown->Row(y), rowBytes) == 0)
            continue;
        // With changes in rows 10 and 18, end is 11 and the gap 7, so one band of 9 rows goes out;
        // with rows 10 and 19 the gap is 8 and two bands of one row go.
        if (start >= 0 && y - end >= kMergeGap) {
            PutRows(*m_next, start, end - start);
            sent += end - start;
            start = -1;
        }
        if (start < 0)
            start = y;
        end = y + 1;
    }
    if (start >= 0) {
        PutRows(*m_next, start, end - start);
        sent += end - start;
    }
    return sent;
}

void FramePresenter::PutRows(WindowImage& image, int y, int rows)
{
    image.Put(m_window, m_gc, y, rows);
}
