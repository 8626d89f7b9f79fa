// Requests and the objects that answer them: the request as the engine
// reports it, the response a handler fills, resource handlers, streams and
// the stream-backed handler that serves bytes from memory.
#pragma once

#include "platform/engine/CefBase.h"

#include <cstdint>
#include <map>
#include <vector>

enum cef_resource_type_t {
    RT_MAIN_FRAME = 0,
    RT_SUB_FRAME = 1,
    RT_STYLESHEET = 2,
    RT_SCRIPT = 3,
    RT_IMAGE = 4,
    RT_FONT_RESOURCE = 5,
    RT_SUB_RESOURCE = 6,
    RT_OBJECT = 7,
    RT_MEDIA = 8,
    RT_WORKER = 9,
    RT_SHARED_WORKER = 10,
    RT_PREFETCH = 11,
    RT_FAVICON = 12,
    RT_XHR = 13,
    RT_PING = 14,
    RT_SERVICE_WORKER = 15,
};

using CefHeaderMap = std::multimap<CefString, CefString>;

// One request of a page (a navigation or a resource).
class CefRequest : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefRequest> Create();

    virtual bool IsReadOnly() = 0;
    virtual CefString GetURL() = 0;
    virtual void SetURL(const CefString& url) = 0;
    virtual CefString GetMethod() = 0;
    virtual void SetMethod(const CefString& method) = 0;
    virtual void GetHeaderMap(CefHeaderMap& headerMap) = 0;
    virtual void SetHeaderMap(const CefHeaderMap& headerMap) = 0;
    virtual cef_resource_type_t GetResourceType() = 0;
    // Unique per request within the run; 0 for a request made by Create.
    virtual uint64_t GetIdentifier() = 0;
};

// The response a resource handler describes.
class CefResponse : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefResponse> Create();

    virtual int GetStatus() = 0;
    virtual void SetStatus(int status) = 0;
    virtual CefString GetStatusText() = 0;
    virtual void SetStatusText(const CefString& statusText) = 0;
    virtual CefString GetMimeType() = 0;
    virtual void SetMimeType(const CefString& mimeType) = 0;
    virtual void GetHeaderMap(CefHeaderMap& headerMap) = 0;
    virtual void SetHeaderMap(const CefHeaderMap& headerMap) = 0;
};

// Continues or cancels an asynchronous step.
class CefCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

struct CefCookie {
    CefString name;
    CefString value;
    CefString domain;
    CefString path;
    bool secure = false;
    bool httponly = false;
};

// Answers one request (engine IO thread). ProcessRequest returning false
// cancels the request; returning true with the callback continued (now or
// later) goes on to GetResponseHeaders and ReadResponse. By default a handler
// lets the request's cookies through and has nothing to stop on Cancel.
class CefResourceHandler : public virtual CefBaseRefCounted {
public:
    virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
    // response_length: -1 when unknown.
    virtual void GetResponseHeaders(
        CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl)
        = 0;
    // False when the response is complete.
    virtual bool ReadResponse(
        void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback)
        = 0;
    virtual bool CanGetCookie(const CefCookie&) { return true; }
    virtual bool CanSetCookie(const CefCookie&) { return true; }
    virtual void Cancel() { }
};

// A readable stream of bytes.
class CefStreamReader : public virtual CefBaseRefCounted {
public:
    // The stream keeps its own copy of the bytes.
    static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);

    virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
    virtual int Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual int Eof() = 0;
};

// A resource handler that answers 200 "OK" with the given MIME type and the
// whole stream as body.
class CefStreamResourceHandler : public CefResourceHandler {
public:
    CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);

    bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
    void GetResponseHeaders(
        CefRefPtr<CefResponse> response, int64_t& response_length, CefString& redirectUrl) override;
    bool ReadResponse(
        void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;

private:
    CefString m_mimeType;
    CefRefPtr<CefStreamReader> m_stream;
    IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};

// Lets an asynchronous request decision go on.
class CefRequestCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue(bool allow) = 0;
    virtual void Cancel() = 0;
};

enum cef_return_value_t {
    RV_CANCEL = 0,
    RV_CONTINUE = 1,
    RV_CONTINUE_ASYNC = 2,
};
