// The browser side of the query router: page queries made through the
// router's page function (window.<js_query_function>({request, persistent,
// onSuccess, onFailure})) reach the handlers added here, and their answers
// go back to the page's callbacks.
//
// The router rides on process messages: a client offers every message it
// receives to OnProcessMessageReceived first. A query no handler takes fails
// in the page with -1 and "The query has been canceled". All operations run
// on the engine UI thread; a Callback may be called from any thread.
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefBrowser.h"
#include "platform/engine/CefValues.h"

#include <cstdint>

struct CefMessageRouterConfig {
    CefString js_query_function = "cefQuery";
    CefString js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
public:
    // Answers one query; a persistent query may succeed many times.
    class Callback : public virtual CefBaseRefCounted {
    public:
        virtual void Success(const CefString& response) = 0;
        virtual void Failure(int error_code, const CefString& error_message) = 0;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        // True takes the query and answers it through callback (now or later).
        virtual bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
            const CefString& request, bool persistent, CefRefPtr<Callback> callback)
        {
            (void)browser, (void)frame, (void)query_id, (void)request, (void)persistent, (void)callback;
            return false;
        }
        // A taken query was cancelled (by the page, a navigation, a crash or
        // the browser closing); its callback no longer reaches the page.
        virtual void OnQueryCanceled(
            CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id)
        {
            (void)browser, (void)frame, (void)query_id;
        }
    };

    static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

    // The router does not own its handlers. first: ask this one before the others.
    virtual bool AddHandler(Handler* handler, bool first) = 0;
    virtual bool RemoveHandler(Handler* handler) = 0;
    // Cancels the pending queries of browser (all browsers when null) taken
    // by handler (all handlers when null).
    virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
    virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;

    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
    // A navigation of frame: its pending queries are cancelled.
    virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    // True when the message was the router's.
    virtual bool OnProcessMessageReceived(
        CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
        = 0;
};
