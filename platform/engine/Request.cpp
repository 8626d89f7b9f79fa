/*
 * Gives access to a request's URL, method and headers, each call holding the request's mutex so
 * that threads can share the object. Getters hand out copies, which later changes do not touch.
 */
#include "platform/engine/Request.h"

CefRefPtr<CefRequest> CefRequest::Create()
{
    return new Request();
}

Request::Request(uint64_t identifier, const CefString& url, const CefString& method, cef_resource_type_t type,
    const CefHeaderMap& headers)
    : m_identifier(identifier)
    , m_url(url)
    , m_method(method)
    , m_type(type)
    , m_headers(headers)
{
}

CefString Request::GetURL()
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void Request::SetURL(const CefString& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

CefString Request::GetMethod()
{
    std::lock_guard lock(m_mutex);
    return m_method;
}

void Request::SetMethod(const CefString& method)
{
    std::lock_guard lock(m_mutex);
    m_method = method;
}

void Request::GetHeaderMap(CefHeaderMap& headerMap)
{
    std::lock_guard lock(m_mutex);
    headerMap = m_headers;
}

// Replaces the whole map; to change one header, fetch the map, edit it and set it back.
void Request::SetHeaderMap(const CefHeaderMap& headerMap)
{
    std::lock_guard lock(m_mutex);
    m_headers = headerMap;
}
