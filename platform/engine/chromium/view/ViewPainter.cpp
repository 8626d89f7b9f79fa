#include "platform/engine/chromium/view/ViewPainter.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/chromium/devtools/JsonFields.h"
#include "platform/engine/chromium/view/PngDecoder.h"
#include "platform/window/XDisplayAccess.h"

#include <cstring>

std::shared_ptr<ViewPainter> ViewPainter::Create(HWND window, CommandSender send, FramePresenter::Path path)
{
    return std::shared_ptr<ViewPainter>(new ViewPainter(window, std::move(send), path));
}

ViewPainter::ViewPainter(HWND window, CommandSender send, FramePresenter::Path path)
    : m_send(std::move(send))
    , m_presenter(GetThreadXDisplay(), static_cast<Window>(window), path)
{
}

Json ViewPainter::ViewportMetrics(int width, int height)
{
    return { { "width", width }, { "height", height }, { "deviceScaleFactor", 1 }, { "mobile", false } };
}

void ViewPainter::SetViewSize(int width, int height)
{
    m_viewWidth = width;
    m_viewHeight = height;
    m_schedule.SetViewSize(width, height);
}

void ViewPainter::Resized(int width, int height)
{
    SetViewSize(width, height);
    m_send("Emulation.setDeviceMetricsOverride", ViewportMetrics(width, height), {});
    m_schedule.Resized(width, height);
    FollowSchedule();
}

void ViewPainter::OnFrame(const uint8_t* jpeg, size_t size, int deviceWidth, int deviceHeight)
{
    // Chromium sends a frame again when a capture redraws an unchanged
    // page; drawing it would replace the lossless picture for nothing.
    if (size == m_lastJpeg.size() && std::memcmp(jpeg, m_lastJpeg.data(), size) == 0)
        return;
    int width = 0;
    int height = 0;
    int stride = 0;
    if (!m_jpeg.ReadSize(jpeg, size, width, height))
        return;
    // During a resize Chromium may send a frame scaled to the old size's
    // bounds; it shows the page at neither size.
    if (deviceWidth > 0 && deviceHeight > 0 && (width != deviceWidth || height != deviceHeight))
        return;
    uint8_t* pixels = m_presenter.Begin(width, height, stride);
    if (!pixels || !m_jpeg.Decode(jpeg, size, pixels, stride, width, height))
        return;
    m_presenter.Present();
    m_lastJpeg.assign(jpeg, jpeg + size);
    m_schedule.FrameShown(CaptureSchedule::Clock::now(), width, height);
    FollowSchedule();
}

void ViewPainter::Repaint()
{
    m_presenter.Repaint();
}

void ViewPainter::PageRestarted()
{
    m_schedule.CaptureLost(CaptureSchedule::Clock::now());
    FollowSchedule();
}

void ViewPainter::FollowSchedule()
{
    const auto now = CaptureSchedule::Clock::now();
    const CaptureSchedule::Next next = m_schedule.Decide(now);
    if (next.kind == CaptureSchedule::Next::CaptureNow) {
        const unsigned ticket = m_schedule.CaptureSent();
        std::weak_ptr<ViewPainter> weak = weak_from_this();
        // The faster of the PNG encoder's settings: still lossless, about
        // a third quicker than the default for a page of text.
        m_send("Page.captureScreenshot", { { "format", "png" }, { "optimizeForSpeed", true } },
            [weak, ticket](const DevToolsReply& reply) {
                if (auto self = weak.lock())
                    self->OnCapture(ticket, reply);
            });
    } else if (next.kind == CaptureSchedule::Next::WakeAt && !m_wakeArmed) {
        // One wake-up at a time; when it finds the page changed since, it
        // arms the next one.
        const auto delay = std::chrono::ceil<std::chrono::milliseconds>(next.at - now).count();
        std::weak_ptr<ViewPainter> weak = weak_from_this();
        m_wakeArmed = CefPostDelayedTask(TID_UI, CefCreateClosureTask([weak] {
            if (auto self = weak.lock()) {
                self->m_wakeArmed = false;
                self->FollowSchedule();
            }
        }),
            delay);
    }
}

void ViewPainter::OnCapture(unsigned ticket, const DevToolsReply& reply)
{
    std::vector<unsigned char> png;
    if (reply.ok)
        Base64::Decode(JsonFields::Text(reply.result, "data"), png);
    const uint8_t* data = png.data();
    int width = 0;
    int height = 0;
    const auto now = CaptureSchedule::Clock::now();
    if (!PngDecoder::ReadSize(data, png.size(), width, height)) {
        m_schedule.CaptureFailed(ticket, now);
    } else if (width != m_viewWidth || height != m_viewHeight) {
        // Taken before the viewport changed, or Chromium missed the change
        // (it can while a capture is under way): set it again.
        m_schedule.CaptureArrived(ticket, width, height, now);
        m_send("Emulation.setDeviceMetricsOverride", ViewportMetrics(m_viewWidth, m_viewHeight), {});
    } else if (m_schedule.CaptureArrived(ticket, width, height, now)) {
        int stride = 0;
        uint8_t* pixels = m_presenter.Begin(width, height, stride);
        if (pixels && PngDecoder::Decode(data, png.size(), pixels, stride, width, height))
            m_presenter.Present();
    }
    FollowSchedule();
}
