// The handler of the custom scheme "zumbrane". Custom-scheme URLs are meant
// for the main client and are intercepted before they load (navigations and
// popups); anything that still reaches the scheme as a resource (an image, a
// script) is cancelled. SchemeHandlerFactory makes one SchemeHandler per
// request; SchemeHandler answers nothing and keeps no data.
#pragma once

#include "platform/engine/CefApp.h"
#include "platform/engine/CefRequest.h"

namespace QCefViewDefaultSchemeHandler {

class SchemeHandler : public CefResourceHandler {
public:
    // False: the request is cancelled.
    bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(
        CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl) override;
    bool ReadResponse(
        void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;

private:
    IMPLEMENT_REFCOUNTING(SchemeHandler);
};

class SchemeHandlerFactory : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& scheme_name, CefRefPtr<CefRequest> request) override;

private:
    IMPLEMENT_REFCOUNTING(SchemeHandlerFactory);
};

} // namespace QCefViewDefaultSchemeHandler
