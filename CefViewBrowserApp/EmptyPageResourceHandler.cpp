/*
 * Accepts the request and continues it at once, so that the engine asks for the headers, then ends
 * the zero-length body on the first read.
 */
#include "CefViewBrowserApp/EmptyPageResourceHandler.h"

bool EmptyPageResourceHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback)
{
    if (callback)
        callback->Continue();
    return true;
}

void EmptyPageResourceHandler::GetResponseHeaders(
    CefRefPtr<CefResponse> response, int64_t& response_length, CefString&)
{
    response->SetStatus(200);
    response->SetStatusText("OK");
    response->SetMimeType("text/html");
    response_length = 0;
}

bool EmptyPageResourceHandler::ReadResponse(void*, int, int& bytes_read, CefRefPtr<CefCallback>)
{
    // Zero bytes together with false mean the end of the body.
    bytes_read = 0;
    return false;
}
