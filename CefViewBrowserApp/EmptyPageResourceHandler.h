// Answers a request with an empty "text/html" page (200, no body) without a
// stream: what the in-memory page provider serves before it was given any
// page, since an engine stream over zero bytes is not something to rely on.
#pragma once

#include "platform/engine/CefRequest.h"

class EmptyPageResourceHandler : public CefResourceHandler {
public:
    bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(
        CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl) override;
    bool ReadResponse(
        void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;

private:
    IMPLEMENT_REFCOUNTING(EmptyPageResourceHandler);
};
