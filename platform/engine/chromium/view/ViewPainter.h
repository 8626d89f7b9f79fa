// Draws a browser's page into its window: the screencast's JPEG frames as
// they change (a frame equal to the one before is dropped unseen), one
// lossless PNG capture of the view once the page has been still for a
// moment (so that static text shows the engine's own pixels), and a capture
// right after a resize (Chromium does not always send a frame for a new
// viewport; when a capture still shows the old size, the viewport is set
// again: Chromium can miss one that arrives while a capture is under way).
// Lives on the engine UI thread, which owns the window; replies
// and its timer reach it through a weak reference, so it may go first.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/view/CaptureSchedule.h"
#include "platform/engine/chromium/view/FramePresenter.h"
#include "platform/engine/chromium/view/JpegDecoder.h"
#include "platform/window/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ViewPainter : public std::enable_shared_from_this<ViewPainter> {
public:
    // Sends a command on the browser's session; the reply comes on the
    // engine UI thread.
    using CommandSender
        = std::function<void(const std::string& method, Json params, DevToolsClient::ReplyCallback)>;

    // Draws into window (a window of the calling thread); `path` as
    // FramePresenter takes it.
    static std::shared_ptr<ViewPainter> Create(HWND window, CommandSender send, FramePresenter::Path path);
    ViewPainter(const ViewPainter&) = delete;
    ViewPainter& operator=(const ViewPainter&) = delete;

    // The parameters of Emulation.setDeviceMetricsOverride for a viewport.
    static Json ViewportMetrics(int width, int height);

    // The page's viewport size as first set.
    void SetViewSize(int width, int height);
    // The window's size changed: sets the page's viewport to it.
    void Resized(int width, int height);
    // One screencast frame (JPEG bytes) and the viewport size Chromium says
    // it shows (0 for unknown).
    void OnFrame(const uint8_t* jpeg, size_t size, int deviceWidth = 0, int deviceHeight = 0);
    // The window's pixels were lost (Expose).
    void Repaint();
    // The page starts drawing anew (a new renderer after a crash): a
    // capture asked of the old one is not waited for.
    void PageRestarted();

    FramePresenter::Path ActivePath() const { return m_presenter.ActivePath(); }

private:
    ViewPainter(HWND window, CommandSender send, FramePresenter::Path path);
    // Does what the schedule says now: a capture, or a wake-up later.
    void FollowSchedule();
    void OnCapture(unsigned ticket, const DevToolsReply& reply);

    CommandSender m_send;
    FramePresenter m_presenter;
    JpegDecoder m_jpeg;
    CaptureSchedule m_schedule;
    std::vector<uint8_t> m_lastJpeg; // the latest frame's bytes, to drop repeats
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    bool m_wakeArmed = false;
};
