// The layer's CefRequest: what the engine knows of one request.
#pragma once

#include "platform/engine/CefRequest.h"

#include <mutex>

// One request, either created blank and filled through the setters or built complete with an
// identifier. The identifier and resource type are fixed at construction, so they are read without
// the mutex.
class Request : public CefRequest {
public:
    Request() = default;
    Request(uint64_t identifier, const CefString& url, const CefString& method, cef_resource_type_t type,
        const CefHeaderMap& headers);

    // Requests from CefRequest::Create keep identifier 0 and so report themselves as writable.
    bool IsReadOnly() override { return m_identifier != 0; }
    CefString GetURL() override;
    void SetURL(const CefString& url) override;
    CefString GetMethod() override;
    void SetMethod(const CefString& method) override;
    void GetHeaderMap(CefHeaderMap& headerMap) override;
    void SetHeaderMap(const CefHeaderMap& headerMap) override;
    cef_resource_type_t GetResourceType() override { return m_type; }
    uint64_t GetIdentifier() override { return m_identifier; }

private:
    // Guards m_url, m_method and m_headers.
    std::mutex m_mutex;
    uint64_t m_identifier = 0;
    CefString m_url;
    CefString m_method = "GET";
    cef_resource_type_t m_type = RT_SUB_RESOURCE;
    CefHeaderMap m_headers;
    IMPLEMENT_REFCOUNTING(Request);
};
