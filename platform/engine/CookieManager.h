// The layer's global cookie manager. Chromium keeps cookies for http and
// https responses only whatever is set here; the list is kept so the
// setting reads back.
#pragma once

#include "platform/engine/CefApp.h"

#include <mutex>

class CookieManager : public CefCookieManager {
public:
    void SetSupportedSchemes(
        const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback> callback) override;
    std::vector<CefString> GetSupportedSchemes() override;

private:
    std::mutex m_mutex;
    std::vector<CefString> m_schemes { "http", "https" };
    IMPLEMENT_REFCOUNTING(CookieManager);
};
