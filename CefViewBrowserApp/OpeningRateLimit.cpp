/*
 * Keeps the times of allowed openings, oldest first; refused calls are not recorded, so they do
 * not prolong the refusal.
 */
#include "CefViewBrowserApp/OpeningRateLimit.h"

bool COpeningRateLimit::Allow(Clock::time_point now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    while (!m_allowed.empty() && now - m_allowed.front() >= kWindow)
        m_allowed.pop_front();
    if (m_allowed.size() >= kMaxOpenings)
        return false;
    m_allowed.push_back(now);
    return true;
}
