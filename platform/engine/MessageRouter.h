// The layer's CefMessageRouterBrowserSide.
//
// Messages between the page's renderer side and this router:
//   page → router  <query function>  [frame id, request id, request, persistent]
//   page → router  <cancel function> [frame id, request id]
//   router → page  <query function>"#answer" [frame id, request id, true, response]
//                                         or [frame id, request id, false, error code, error message]
// A non-persistent query ends with its first answer; a persistent one ends
// with a failure or a cancel.
#pragma once

#include "platform/engine/CefMessageRouter.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class MessageRouter : public CefMessageRouterBrowserSide {
public:
    explicit MessageRouter(const CefMessageRouterConfig& config);

    bool AddHandler(Handler* handler, bool first) override;
    bool RemoveHandler(Handler* handler) override;
    void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override;
    int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
        CefRefPtr<CefProcessMessage> message) override;

    // Called by a query's callback (on the engine UI thread).
    void Answer(int64_t queryId, bool success, const CefString& response, int errorCode);

private:
    struct Query {
        CefRefPtr<CefBrowser> browser;
        int frameId;
        int requestId;
        bool persistent;
        Handler* handler;
    };
    void HandleQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args);
    void HandleCancel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args);
    void SendAnswer(const Query& query, bool success, const CefString& response, int errorCode);
    // Cancels every pending query that matches; handlers hear OnQueryCanceled.
    template<class Match> void CancelWhere(Match match);

    CefMessageRouterConfig m_config;
    std::vector<Handler*> m_handlers;
    std::map<int64_t, Query> m_queries;
    int64_t m_nextQueryId = 1;
    IMPLEMENT_REFCOUNTING(MessageRouter);
};
