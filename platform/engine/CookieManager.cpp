/*
 * Holds one process-wide manager, created on first use, whose scheme list is guarded by a mutex;
 * completion callbacks run before the call returns.
 */
#include "platform/engine/CookieManager.h"

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback)
{
    static CefRefPtr<CefCookieManager> manager = new CookieManager();
    if (callback)
        callback->OnComplete();
    return manager;
}

void CookieManager::SetSupportedSchemes(
    const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback> callback)
{
    {
        // The lock ends with this block, so the callback may call GetSupportedSchemes without
        // deadlocking.
        std::lock_guard lock(m_mutex);
        m_schemes = schemes;
    }
    if (callback)
        callback->OnComplete();
}

std::vector<CefString> CookieManager::GetSupportedSchemes()
{
    std::lock_guard lock(m_mutex);
    return m_schemes;
}
