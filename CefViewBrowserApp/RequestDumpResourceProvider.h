// RequestDumpResourceProvider: serves the page given as HTML text from
// memory for exactly one URL (LocalPageOrigin), so the page gets that
// origin without any network request. Requests for other URLs, including the
// same URL with a query string or fragment, pass to the next provider or the
// network. The last page given stays served until another one replaces it,
// so a later reload of the URL shows it again.
//
// Before any page was given, the URL is answered with an empty "text/html"
// page rather than passed on: the origin's host is not meant to be looked up
// on the network.
//
// SetPageContent runs on the process main thread, OnRequest on the engine IO
// thread; the lock makes the replacement and the copy exclusive.
#pragma once

#include "common/MyMutex.h"
#include "platform/engine/CefResourceManager.h"

#include <string>
#include <string_view>

class RequestDumpResourceProvider : public CefResourceManager::Provider {
public:
    explicit RequestDumpResourceProvider(std::string strUrl);

    bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override;

    // Replaces the served page; text that is not an HTML document is wrapped.
    void SetPageContent(std::string_view html);

private:
    CMyMutex m_lock;
    const std::string m_strUrl;
    std::string m_strContent;
};
