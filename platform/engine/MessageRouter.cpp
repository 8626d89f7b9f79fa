/*
 * Carries queries from a page to the registered handlers and their answers back. HandleQuery
 * records a query in m_queries under a new id and offers it to the handlers in turn; the one that
 * accepts may answer later through its QueryCallback, which moves to the UI thread and calls
 * Answer. The entry in m_queries is what makes a query pending: once it is removed, later answers
 * for its id are dropped. The handler list and the map have no lock, so calls on one router must
 * not overlap.
 */
#include "platform/engine/MessageRouter.h"

#include "platform/engine/CefTask.h"

#include <algorithm>

namespace {

// Sent to the page when no handler accepts a query. Cancelling a pending query sends the page
// nothing; only its handler is told.
constexpr int kCanceledCode = -1;
constexpr char kCanceledText[] = "The query has been canceled";

// Hands a handler's answer to the router on the engine UI thread.
class QueryCallback : public CefMessageRouterBrowserSide::Callback {
public:
    QueryCallback(CefRefPtr<MessageRouter> router, int64_t queryId)
        : m_router(router)
        , m_queryId(queryId)
    {
    }
    // The 0 is a filler: SendAnswer leaves the code out of a successful answer.
    void Success(const CefString& response) override { Post(true, response, 0); }
    void Failure(int error_code, const CefString& error_message) override
    {
        Post(false, error_message, error_code);
    }

private:
    void Post(bool success, const CefString& text, int code)
    {
        // The callback may be gone before the closure runs, so the closure captures its own
        // reference to the router and the id instead of this.
        CefRefPtr<MessageRouter> router = m_router;
        int64_t id = m_queryId;
        // Without running engine threads (tests) there is no UI thread to
        // race with: answer here.
        if (CefCurrentlyOn(TID_UI)
            || !CefPostTask(TID_UI, CefCreateClosureTask([router, id, success, text, code] {
                   router->Answer(id, success, text, code);
               })))
            router->Answer(id, success, text, code);
    }
    CefRefPtr<MessageRouter> m_router;
    int64_t m_queryId;
    IMPLEMENT_REFCOUNTING(QueryCallback);
};

} // namespace

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(
    const CefMessageRouterConfig& config)
{
    return new MessageRouter(config);
}

MessageRouter::MessageRouter(const CefMessageRouterConfig& config)
    : m_config(config)
{
}

// The router keeps the bare pointer without owning it, so the handler must stay alive until it is
// removed.
bool MessageRouter::AddHandler(Handler* handler, bool first)
{
    if (!handler || std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end())
        return false;
    m_handlers.insert(first ? m_handlers.begin() : m_handlers.end(), handler);
    return true;
}

bool MessageRouter::RemoveHandler(Handler* handler)
{
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end())
        return false;
    // Each pending Query also holds the bare handler pointer, so the handler's queries have to end
    // before the caller may destroy it.
    CancelPending(nullptr, handler);
    m_handlers.erase(it);
    return true;
}

template<class Match> void MessageRouter::CancelWhere(Match match)
{
    // Matches leave the map before any handler is told, because OnQueryCanceled may call back into
    // the router and change m_queries during the loop. An answer given from inside OnQueryCanceled
    // then finds no entry and is dropped.
    std::vector<std::pair<int64_t, Query>> canceled;
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        if (match(it->second)) {
            canceled.emplace_back(it->first, it->second);
            it = m_queries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [id, query] : canceled)
        query.handler->OnQueryCanceled(query.browser, query.browser->GetFrame(query.frameId), id);
}

void MessageRouter::CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler)
{
    // A null browser or handler matches everything, so passing null for both cancels all pending
    // queries.
    CancelWhere([&](const Query& q) {
        return (!browser || q.browser->IsSame(browser)) && (!handler || q.handler == handler);
    });
}

// Uses the same match as CancelPending, so it counts the queries that call would cancel.
int MessageRouter::GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler)
{
    return static_cast<int>(std::count_if(m_queries.begin(), m_queries.end(), [&](const auto& entry) {
        const Query& q = entry.second;
        return (!browser || q.browser->IsSame(browser)) && (!handler || q.handler == handler);
    }));
}

void MessageRouter::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    CancelPending(browser, nullptr);
}

void MessageRouter::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser)
{
    CancelPending(browser, nullptr);
}

void MessageRouter::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
{
    if (!browser || !frame)
        return;
    // Query keeps the frame id as the int the page sent, so the identifier is brought to the same
    // type for comparison.
    int frameId = static_cast<int>(frame->GetIdentifier());
    CancelWhere([&](const Query& q) { return q.browser->IsSame(browser) && q.frameId == frameId; });
}

// True means the message was meant for the router, even if its arguments turn out malformed and it
// is dropped.
bool MessageRouter::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
{
    if (!browser || !message || source_process != PID_RENDERER)
        return false;
    CefString name = message->GetName();
    if (name == m_config.js_query_function) {
        HandleQuery(browser, message->GetArgumentList());
        return true;
    }
    if (name == m_config.js_cancel_function) {
        HandleCancel(browser, message->GetArgumentList());
        return true;
    }
    return false;
}

void MessageRouter::HandleQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args)
{
    // An answer is addressed by frame id and request id, so a query without both as integers is
    // dropped without an answer.
    if (!args || args->GetSize() < 4 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_INT)
        return;
    Query query { browser, args->GetInt(0), args->GetInt(1), args->GetBool(3), nullptr };
    CefString request = args->GetString(2);
    // The router's own id is the key; the page's request id counts only together with its browser
    // and frame.
    int64_t id = m_nextQueryId++;
    CefRefPtr<CefFrame> frame = browser->GetFrame(query.frameId);
    // Copy: a handler may add or remove handlers while it runs.
    std::vector<Handler*> handlers = m_handlers;
    for (Handler* handler : handlers) {
        query.handler = handler;
        // Stored before OnQuery, as a handler may answer from inside that call and Answer looks
        // the id up here. If the first of two handlers declines id 1, the entry is erased and then
        // stored again for the second.
        m_queries[id] = query;
        if (handler->OnQuery(browser, frame, id, request, query.persistent, new QueryCallback(this, id)))
            return;
        m_queries.erase(id);
    }
    // Reached when there are no handlers or all declined; the failure tells the page that no
    // answer will follow.
    SendAnswer(query, false, kCanceledText, kCanceledCode);
}

void MessageRouter::HandleCancel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args)
{
    if (!args || args->GetSize() < 2)
        return;
    int frameId = args->GetInt(0);
    int requestId = args->GetInt(1);
    CancelWhere([&](const Query& q) {
        return q.browser->IsSame(browser) && q.frameId == frameId && q.requestId == requestId;
    });
}

void MessageRouter::Answer(int64_t queryId, bool success, const CefString& response, int errorCode)
{
    // The query may have been cancelled or ended while the answer was on its way to the UI thread.
    auto it = m_queries.find(queryId);
    if (it == m_queries.end())
        return;
    // A copy, since the erase below destroys the entry that SendAnswer still needs.
    Query query = it->second;
    // For a persistent query, two successes and then a failure send three answers, and the third
    // removes it; otherwise the first answer does.
    if (!success || !query.persistent)
        m_queries.erase(it);
    SendAnswer(query, success, response, errorCode);
}

void MessageRouter::SendAnswer(const Query& query, bool success, const CefString& response, int errorCode)
{
    CefRefPtr<CefProcessMessage> message
        = CefProcessMessage::Create(m_config.js_query_function.ToString() + "#answer");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetInt(0, query.frameId);
    args->SetInt(1, query.requestId);
    args->SetBool(2, success);
    // The type at index 3 depends on the flag at index 2, so a receiver has to read the flag
    // first.
    if (success) {
        args->SetString(3, response);
    } else {
        args->SetInt(3, errorCode);
        args->SetString(4, response);
    }
    query.browser->SendProcessMessage(PID_RENDERER, message);
}
