/*
 * Refuses each request at once: the factory hands out a fresh handler whose ProcessRequest returns
 * false, so no header or body is supplied.
 */
#include "CefViewBrowserApp/SchemeHandlers/QCefViewDefaultSchemeHandler.h"

namespace QCefViewDefaultSchemeHandler {

bool SchemeHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback>)
{
    return false;
}

void SchemeHandler::GetResponseHeaders(CefRefPtr<CefResponse>, int64_t&, CefString&)
{
}

bool SchemeHandler::ReadResponse(void*, int, int& bytes_read, CefRefPtr<CefCallback>)
{
    // Zero bytes together with false mean the end of the response.
    bytes_read = 0;
    return false;
}

CefRefPtr<CefResourceHandler> SchemeHandlerFactory::Create(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, CefRefPtr<CefRequest>)
{
    return new SchemeHandler();
}

} // namespace QCefViewDefaultSchemeHandler
