// The layer's CefResponse: status, MIME type and headers a handler fills.
#pragma once

#include "platform/engine/CefRequest.h"

// Plain storage for a response: getters return what was last set, with no checks on the values.
// Unlike Request it has no mutex, so one thread must not set a field while another reads it.
class Response : public CefResponse {
public:
    int GetStatus() override { return m_status; }
    void SetStatus(int status) override { m_status = status; }
    CefString GetStatusText() override { return m_statusText; }
    void SetStatusText(const CefString& statusText) override { m_statusText = statusText; }
    CefString GetMimeType() override { return m_mimeType; }
    void SetMimeType(const CefString& mimeType) override { m_mimeType = mimeType; }
    void GetHeaderMap(CefHeaderMap& headerMap) override { headerMap = m_headers; }
    // Replaces all earlier headers rather than adding to them.
    void SetHeaderMap(const CefHeaderMap& headerMap) override { m_headers = headerMap; }

private:
    int m_status = 0;
    CefString m_statusText;
    CefString m_mimeType;
    CefHeaderMap m_headers;
    IMPLEMENT_REFCOUNTING(Response);
};
