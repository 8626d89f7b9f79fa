/*
 * Takes each paused request through the client's handlers and settles it with a Fetch command that
 * continues, fails or fulfils it. OnRequestPaused gathers the request into a Paused, which the
 * later steps share and pass between threads. A navigation first asks OnBeforeBrowse on the UI
 * thread; then, as for other requests, the IO thread tries direct text, OnBeforeResourceLoad, the
 * client's resource handler, a scheme handler factory and last the network. A request paused again
 * with its response skips all this, and only its redirect is looked at.
 */
#include "platform/engine/chromium/RequestInterceptor.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/ChromiumEngine.h"
#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/Request.h"
#include "platform/engine/Response.h"
#include "platform/engine/chromium/devtools/JsonFields.h"

#include <atomic>

namespace {

// Shared by all browsers, so an id is not repeated between them; the first one is 1.
std::atomic<uint64_t> g_nextRequestId { 1 };

// DevTools has one Document type for pages and frames, so mainFrame tells them apart. Types not
// listed, such as WebSocket, become RT_SUB_RESOURCE.
cef_resource_type_t ResourceType(const std::string& type, bool mainFrame)
{
    if (type == "Document")
        return mainFrame ? RT_MAIN_FRAME : RT_SUB_FRAME;
    if (type == "Stylesheet")
        return RT_STYLESHEET;
    if (type == "Script")
        return RT_SCRIPT;
    if (type == "Image")
        return RT_IMAGE;
    if (type == "Font")
        return RT_FONT_RESOURCE;
    if (type == "Media")
        return RT_MEDIA;
    if (type == "XHR" || type == "Fetch" || type == "EventSource")
        return RT_XHR;
    if (type == "Ping")
        return RT_PING;
    return RT_SUB_RESOURCE;
}

// One paused request on its way through the decisions.
struct Paused {
    // These references keep the browser, frame and request alive while a handler takes its time to
    // decide.
    CefRefPtr<ChromiumBrowser> browser;
    CefRefPtr<ChromiumFrame> frame;
    CefRefPtr<CefRequest> request;
    std::string requestId;
    // True for the documents of sub-frames too, not just for the main page.
    bool isNavigation = false;
    bool isRedirect = false;
};
using PausedPtr = std::shared_ptr<Paused>;

void Send(const PausedPtr& p, const char* method, Json params)
{
    // Added here for every command, since DevTools finds the paused request by this id; callers
    // pass only their own fields.
    params["requestId"] = p->requestId;
    ChromiumEngine::Instance().Send(method, std::move(params), p->browser->SessionId(), {}, TID_IO);
}

void Fail(const PausedPtr& p)
{
    Send(p, "Fetch.failRequest", { { "errorReason", "Aborted" } });
}

void Continue(const PausedPtr& p)
{
    Send(p, "Fetch.continueRequest", Json::object());
}

void Fulfill(const PausedPtr& p, int status, const std::string& statusText, const std::string& mimeType,
    const CefHeaderMap& headers, const std::string& body)
{
    Json list = Json::array();
    bool hasType = false;
    for (auto& [name, value] : headers) {
        std::string n = name.ToString();
        hasType = hasType || n == "Content-Type" || n == "content-type";
        list.push_back({ { "name", n }, { "value", value.ToString() } });
    }
    // A Content-Type among the headers wins over mimeType: with the header text/plain and the type
    // text/css, only text/plain is sent.
    if (!hasType && !mimeType.empty())
        list.push_back({ { "name", "Content-Type" }, { "value", mimeType } });
    // The body may hold arbitrary bytes, which JSON text cannot carry, so the protocol takes it in
    // Base64.
    Json params = { { "responseCode", status }, { "responseHeaders", list }, { "body", Base64::Encode(body) } };
    if (!statusText.empty())
        params["responsePhrase"] = statusText;
    Send(p, "Fetch.fulfillRequest", std::move(params));
}

// Reads a handler's whole answer on the IO thread and serves it.
void Serve(const PausedPtr& p, CefRefPtr<CefResourceHandler> handler)
{
    CefRefPtr<CefResponse> response = CefResponse::Create();
    // The length a handler reports does not limit the reading; ReadResponse decides where the body
    // ends.
    int64_t length = -1;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    // A redirect is answered at once and the handler's body is not read.
    if (!redirect.empty()) {
        Fulfill(p, 302, "Found", std::string(), { { "Location", redirect } }, std::string());
        return;
    }
    std::string body;
    char buffer[65536];
    // A handler that keeps reporting nothing read has no more to give.
    for (int idle = 0; idle < 3;) {
        int read = 0;
        if (!handler->ReadResponse(buffer, sizeof buffer, read, nullptr))
            break;
        // Only three empty reads in a row end the loop: 100, 0, 0, 50, 0, 0, 0 gives a body of 150
        // bytes.
        if (read > 0) {
            body.append(buffer, static_cast<size_t>(read));
            idle = 0;
        } else {
            ++idle;
        }
    }
    CefHeaderMap headers;
    response->GetHeaderMap(headers);
    // A status of 0 means the handler set none, and counts as success.
    int status = response->GetStatus() != 0 ? response->GetStatus() : 200;
    Fulfill(
        p, status, response->GetStatusText().ToString(), response->GetMimeType().ToString(), headers, body);
}

// Lets a handler's ProcessRequest continue now or later, from any thread.
class ProcessCallback : public CefCallback {
public:
    ProcessCallback(PausedPtr paused, CefRefPtr<CefResourceHandler> handler)
        : m_paused(std::move(paused))
        , m_handler(handler)
    {
    }
    void Continue() override { Finish(true); }
    void Cancel() override { Finish(false); }

private:
    void Finish(bool go)
    {
        // Continue and Cancel may come twice or from two threads at once; the exchange lets one
        // through, so the request is answered once.
        if (m_done.exchange(true))
            return;
        PausedPtr p = m_paused;
        CefRefPtr<CefResourceHandler> handler = m_handler;
        // Holds its own references, so the posted task does not depend on this callback still
        // existing.
        auto run = [p, handler, go] {
            if (go)
                Serve(p, handler);
            else
                Fail(p);
        };
        // On the IO thread the answer is read right here, even inside ProcessRequest, so a handler
        // must have it ready when it calls Continue.
        if (CefCurrentlyOn(TID_IO))
            run();
        else
            CefPostTask(TID_IO, CefCreateClosureTask(run));
    }
    PausedPtr m_paused;
    CefRefPtr<CefResourceHandler> m_handler;
    std::atomic<bool> m_done { false };
    IMPLEMENT_REFCOUNTING(ProcessCallback);
};

void Answer(const PausedPtr& p, CefRefPtr<CefResourceHandler> handler)
{
    CefRefPtr<ProcessCallback> callback = new ProcessCallback(p, handler);
    // True leaves the request paused until the handler uses the callback. False fails it, unless
    // the handler has already called Continue, in which case this Cancel does nothing.
    if (!handler->ProcessRequest(p->request, callback))
        callback->Cancel();
}

// Continues the IO-thread part of a request's decisions.
class LoadCallback : public CefRequestCallback {
public:
    explicit LoadCallback(std::function<void(bool)> next)
        : m_next(std::move(next))
    {
    }
    void Continue(bool allow) override { Finish(allow); }
    void Cancel() override { Finish(false); }

private:
    void Finish(bool allow)
    {
        // As in ProcessCallback, the first decision counts and later ones are ignored.
        if (m_done.exchange(true))
            return;
        auto next = m_next;
        if (CefCurrentlyOn(TID_IO))
            next(allow);
        else
            CefPostTask(TID_IO, CefCreateClosureTask([next, allow] { next(allow); }));
    }
    std::function<void(bool)> m_next;
    std::atomic<bool> m_done { false };
    IMPLEMENT_REFCOUNTING(LoadCallback);
};

void AfterResourceLoad(const PausedPtr& p, CefRefPtr<CefRequestHandler> handler)
{
    // The client's own handler comes before the registered factories; a null from either passes
    // the request on, in the end to the network.
    if (handler) {
        if (CefRefPtr<CefResourceHandler> answer
            = handler->GetResourceHandler(p->browser, p->frame, p->request)) {
            Answer(p, answer);
            return;
        }
    }
    std::string url = p->request->GetURL().ToString();
    if (CefRefPtr<CefSchemeHandlerFactory> factory
        = ChromiumEngine::Instance().SchemeHandlerFactoryFor(url)) {
        std::string scheme = url.substr(0, url.find(':'));
        if (CefRefPtr<CefResourceHandler> answer
            = factory->Create(p->browser, p->frame, scheme, p->request)) {
            Answer(p, answer);
            return;
        }
    }
    Continue(p);
}

// IO thread: everything after OnBeforeBrowse.
void DecideResource(const PausedPtr& p)
{
    std::string html;
    // Text held for this navigation is served before the client's request handler is looked up, so
    // OnBeforeResourceLoad does not see it.
    if (p->isNavigation && p->browser->DirectText(p->frame, p->request->GetURL().ToString(), html)) {
        Fulfill(p, 200, "OK", "text/html; charset=utf-8", {}, html);
        return;
    }
    CefRefPtr<CefClient> client = p->browser->GetClient();
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    // Without a request handler there is nobody to ask, but a scheme factory may still answer.
    if (!handler) {
        AfterResourceLoad(p, nullptr);
        return;
    }
    CefRefPtr<LoadCallback> callback = new LoadCallback([p, handler](bool allow) {
        if (allow)
            AfterResourceLoad(p, handler);
        else
            Fail(p);
    });
    cef_return_value_t verdict = handler->OnBeforeResourceLoad(p->browser, p->frame, p->request, callback);
    // Immediate verdicts go through the callback too, so a handler that both used it and returned
    // a verdict is counted once. Other verdicts leave the request paused until the callback is
    // used.
    if (verdict == RV_CONTINUE)
        callback->Continue(true);
    else if (verdict == RV_CANCEL)
        callback->Cancel();
}

// UI thread, then IO: a document's redirect to a URL that will make no
// request of its own is a navigation OnBeforeBrowse must see.
void DecideRedirect(const PausedPtr& p, const std::string& location)
{
    // A fresh request with the new URL, because the one in p still holds the address that was
    // redirected.
    CefRefPtr<CefRequest> redirect = CefRequest::Create();
    redirect->SetURL(location);
    CefPostTask(TID_UI, CefCreateClosureTask([p, redirect] {
        CefRefPtr<CefClient> client = p->browser->GetClient();
        CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
        // A true from OnBeforeBrowse stops the navigation; the last argument marks it as a
        // redirect.
        if (handler && handler->OnBeforeBrowse(p->browser, p->frame, redirect, true))
            Fail(p);
        else
            Continue(p);
    }));
}

// The Location of a redirect response, or empty.
std::string RedirectLocation(const Json& params)
{
    int status = JsonFields::Int(params, "responseStatusCode");
    if (status < 300 || status > 399)
        return std::string();
    for (const Json& header : JsonFields::Array(params, "responseHeaders")) {
        std::string name = JsonFields::Text(header, "name");
        // Header names ignore case, so "Location" and "LOCATION" both compare as "location".
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == "location")
            return JsonFields::Text(header, "value");
    }
    return std::string();
}

} // namespace

bool RequestInterceptor::IsFetchedScheme(const std::string& url)
{
    for (const char* scheme : { "http:", "https:", "file:", "data:", "blob:", "about:", "javascript:",
             "chrome:", "devtools:", "chrome-extension:" })
        if (url.rfind(scheme, 0) == 0)
            return true;
    return false;
}

void RequestInterceptor::OnRequestPaused(CefRefPtr<ChromiumBrowser> browser, const Json& params)
{
    auto p = std::make_shared<Paused>();
    p->browser = browser;
    p->requestId = JsonFields::Text(params, "requestId");
    const Json request = JsonFields::Object(params, "request");
    std::string frameId = JsonFields::Text(params, "frameId");
    p->frame = frameId.empty() ? nullptr : browser->EnsureFrame(frameId, "");
    // A request without a usable frame is counted to the main frame.
    if (!p->frame)
        p->frame = static_cast<ChromiumFrame*>(browser->GetMainFrame().get());
    std::string type = JsonFields::Text(params, "resourceType");
    p->isNavigation = type == "Document";
    p->isRedirect = params.contains("redirectedRequestId");
    CefHeaderMap headers;
    const Json headerObject = JsonFields::Object(request, "headers");
    for (auto& [name, value] : headerObject.items())
        if (value.is_string())
            headers.emplace(name, value.get<std::string>());
    // DevTools gives the fragment apart from the URL, so "/a" and "#b" are joined again here.
    p->request = new Request(g_nextRequestId.fetch_add(1),
        JsonFields::Text(request, "url") + JsonFields::Text(request, "urlFragment"), JsonFields::Text(request, "method", "GET"),
        ResourceType(type, p->frame && p->frame->IsMain()), headers);

    // A status is there only when the request is paused at its response; its handlers were asked
    // at the earlier pause.
    if (JsonFields::Has(params, "responseStatusCode")) {
        std::string location = RedirectLocation(params);
        if (!location.empty() && !IsFetchedScheme(location))
            DecideRedirect(p, location);
        else
            Continue(p);
        return;
    }
    if (!p->isNavigation) {
        DecideResource(p);
        return;
    }
    // Navigations ask OnBeforeBrowse on the UI thread first.
    CefPostTask(TID_UI, CefCreateClosureTask([p] {
        CefRefPtr<CefClient> client = p->browser->GetClient();
        CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
        // A closing browser fails the navigation without asking the client.
        if (p->browser->IsClosing()
            || (handler && handler->OnBeforeBrowse(p->browser, p->frame, p->request, p->isRedirect))) {
            Fail(p);
            return;
        }
        // Back to the IO thread, where resource handlers are asked and read.
        CefPostTask(TID_IO, CefCreateClosureTask([p] { DecideResource(p); }));
    }));
}
