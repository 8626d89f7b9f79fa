#include "platform/engine/chromium/view/CaptureSchedule.h"

#include <algorithm>

namespace {

// Captures at another size after a resize before the asking ends: the
// view keeps showing the old size only for as long as the renderer takes to
// lay the page out anew, which a busy machine stretches to seconds.
constexpr int kMostSizeMisses = 10;

// The pause before the next capture after the n-th miss (n from 1): none
// after the first (it was often on its way before the viewport changed),
// then a quarter of the quiet time, doubled each time, at most eight quiet
// times.
CaptureSchedule::Clock::duration SizeMissPause(CaptureSchedule::Clock::duration quiet, int misses)
{
    if (misses <= 1)
        return {};
    const CaptureSchedule::Clock::duration longest = quiet * 8;
    CaptureSchedule::Clock::duration pause = quiet / 4;
    for (int n = 2; n < misses && pause < longest; ++n)
        pause *= 2;
    return std::min(pause, longest);
}

} // namespace

CaptureSchedule::CaptureSchedule(Clock::duration quiet)
    : m_quiet(quiet)
{
}

void CaptureSchedule::SetViewSize(int width, int height)
{
    m_viewWidth = width;
    m_viewHeight = height;
}

void CaptureSchedule::Resized(int width, int height)
{
    SetViewSize(width, height);
    m_resizePending = true;
    m_sizeMisses = 0;
    m_retryAt = {};
}

void CaptureSchedule::FrameShown(Clock::time_point now, int width, int height)
{
    ++m_pictures;
    m_anyFrame = true;
    m_settled = false;
    m_lastChange = now;
    if (width == m_viewWidth && height == m_viewHeight)
        m_resizePending = false;
}

CaptureSchedule::Next CaptureSchedule::Decide(Clock::time_point now) const
{
    if (m_inFlight != 0)
        return {};
    Clock::time_point due;
    if (m_resizePending)
        due = m_retryAt;
    else if (m_anyFrame && !m_settled)
        due = std::max(m_lastChange + m_quiet, m_retryAt);
    else
        return {};
    if (now >= due)
        return { Next::CaptureNow, now };
    return { Next::WakeAt, due };
}

unsigned CaptureSchedule::CaptureSent()
{
    if (++m_tickets == 0)
        ++m_tickets;
    m_inFlight = m_tickets;
    m_picturesAtSend = m_pictures;
    return m_inFlight;
}

bool CaptureSchedule::CaptureArrived(unsigned ticket, int width, int height, Clock::time_point now)
{
    if (ticket == 0 || ticket != m_inFlight)
        return false;
    m_inFlight = 0;
    if (width != m_viewWidth || height != m_viewHeight) {
        if (++m_sizeMisses >= kMostSizeMisses) {
            m_resizePending = false;
            m_settled = true;
        } else {
            // At once again would only see the old picture again.
            m_retryAt = now + SizeMissPause(m_quiet, m_sizeMisses);
        }
        return false;
    }
    // A frame that came meanwhile may show a later state than the capture.
    if (m_pictures != m_picturesAtSend)
        return false;
    m_settled = true;
    m_resizePending = false;
    return true;
}

void CaptureSchedule::CaptureFailed(unsigned ticket, Clock::time_point now)
{
    if (ticket == 0 || ticket != m_inFlight)
        return;
    m_inFlight = 0;
    m_retryAt = now + m_quiet;
}

void CaptureSchedule::CaptureLost(Clock::time_point now)
{
    CaptureFailed(m_inFlight, now);
}
