// Answers a browser's resource requests from a chain of providers, before
// the scheme handlers and the network see them.
//
// A client keeps one manager and forwards its request handler's
// OnBeforeResourceLoad and GetResourceHandler to it (engine IO thread).
// Providers are asked in ascending order (equal orders in adding order);
// the first that takes a request answers it.
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefBrowser.h"
#include "platform/engine/CefRequest.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CefResourceManager : public virtual CefBaseRefCounted {
public:
    // One request on its way through the providers.
    class Request : public virtual CefBaseRefCounted {
    public:
        Request(std::string url, CefRefPtr<CefRequest> request);

        const std::string& url() const { return m_url; }
        CefRefPtr<CefRequest> request() const { return m_request; }
        // Answers the request with handler; a null handler hands it to the
        // next provider. Called from within OnRequest.
        void Continue(CefRefPtr<CefResourceHandler> handler);
        // No provider answers: the scheme handler or the network does.
        void Stop();

    private:
        friend class CefResourceManager;
        enum class Outcome { Undecided, Answered, Next, Stopped };
        std::string m_url;
        CefRefPtr<CefRequest> m_request;
        CefRefPtr<CefResourceHandler> m_handler;
        Outcome m_outcome = Outcome::Undecided;
        IMPLEMENT_REFCOUNTING(Request);
    };

    // One source of answers. OnRequest (engine IO thread) returns true when
    // it takes the request and then decides it with Continue or Stop before
    // returning; false passes it on.
    class Provider {
    public:
        virtual ~Provider() = default;
        virtual bool OnRequest(CefRefPtr<Request> request) = 0;
        virtual void OnRequestCanceled(CefRefPtr<Request> request) { (void)request; }
    };

    CefResourceManager() = default;
    CefResourceManager(const CefResourceManager&) = delete;
    CefResourceManager& operator=(const CefResourceManager&) = delete;

    // Takes ownership of provider. Must run on the engine IO thread.
    void AddProvider(Provider* provider, int order, const std::string& identifier);
    void RemoveProviders(const std::string& identifier);
    void RemoveAllProviders();

    // Engine IO thread: asks the providers; the answer (if any) is handed
    // out by the GetResourceHandler for the same request.
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
    CefRefPtr<CefResourceHandler> GetResourceHandler(
        CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request);

private:
    struct Entry {
        std::unique_ptr<Provider> provider;
        int order;
        std::string identifier;
    };
    CefRefPtr<CefResourceHandler> Ask(CefRefPtr<CefRequest> request);

    std::mutex m_mutex;
    std::vector<Entry> m_providers;
    std::map<CefRequest*, CefRefPtr<CefResourceHandler>> m_answers;
    IMPLEMENT_REFCOUNTING(CefResourceManager);
};
