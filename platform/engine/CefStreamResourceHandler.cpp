/*
 * Serves a stream as a response body: the request is accepted at once, fixed headers follow, and
 * each ReadResponse copies the next piece until the stream yields nothing.
 */
#include "platform/engine/CefRequest.h"

CefStreamResourceHandler::CefStreamResourceHandler(
    const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
    : m_mimeType(mime_type)
    , m_stream(stream)
{
}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback)
{
    if (callback)
        callback->Continue();
    return true;
}

void CefStreamResourceHandler::GetResponseHeaders(
    CefRefPtr<CefResponse> response, int64_t& response_length, CefString&)
{
    response->SetStatus(200);
    response->SetStatusText("OK");
    response->SetMimeType(m_mimeType);
    // The stream's size is not measured, so the length is reported as unknown.
    response_length = -1;
}

bool CefStreamResourceHandler::ReadResponse(
    void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback>)
{
    bytes_read = 0;
    if (!m_stream || bytes_to_read <= 0)
        return false;
    // An item size of 1 makes the returned count a byte count.
    bytes_read = static_cast<int>(m_stream->Read(data_out, 1, static_cast<size_t>(bytes_to_read)));
    return bytes_read > 0;
}
