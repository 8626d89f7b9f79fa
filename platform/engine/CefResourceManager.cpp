/*
 * Picks the handler that answers each request, in two steps. OnBeforeResourceLoad runs the
 * provider chain through Ask and stores a chosen handler under the request's pointer;
 * GetResourceHandler then takes it out, so it must be given the same request object. One mutex
 * guards both the provider list and the stored answers.
 */
#include "platform/engine/CefResourceManager.h"

#include <algorithm>

CefResourceManager::Request::Request(std::string url, CefRefPtr<CefRequest> request)
    : m_url(std::move(url))
    , m_request(request)
{
}

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler)
{
    m_handler = handler;
    m_outcome = handler ? Outcome::Answered : Outcome::Next;
}

void CefResourceManager::Request::Stop()
{
    m_outcome = Outcome::Stopped;
}

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier)
{
    if (!provider)
        return;
    std::lock_guard lock(m_mutex);
    // upper_bound finds the first entry with a greater order, so equal orders keep their adding
    // order: a new 10 among 0, 10, 20 lands just before 20.
    auto at = std::upper_bound(
        m_providers.begin(), m_providers.end(), order, [](int o, const Entry& e) { return o < e.order; });
    m_providers.insert(at, Entry { std::unique_ptr<Provider>(provider), order, identifier });
}

void CefResourceManager::RemoveProviders(const std::string& identifier)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_providers, [&](const Entry& e) { return e.identifier == identifier; });
}

void CefResourceManager::RemoveAllProviders()
{
    std::lock_guard lock(m_mutex);
    m_providers.clear();
}

CefRefPtr<CefResourceHandler> CefResourceManager::Ask(CefRefPtr<CefRequest> request)
{
    CefRefPtr<Request> pending = new Request(request->GetURL().ToString(), request);
    for (Entry& entry : m_providers) {
        if (!entry.provider->OnRequest(pending))
            continue;
        if (pending->m_outcome == Request::Outcome::Answered)
            return pending->m_handler;
        // Stopped ends the chain, and so does a provider that returned true without deciding.
        if (pending->m_outcome != Request::Outcome::Next)
            return nullptr;
        // Cleared so that this provider's Next is not taken for the decision of the one after it.
        pending->m_outcome = Request::Outcome::Undecided;
    }
    return nullptr;
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback>)
{
    if (!request)
        return RV_CONTINUE;
    // Held while the providers' OnRequest runs; std::mutex is not recursive, so a provider must
    // not call back into this manager from there.
    std::lock_guard lock(m_mutex);
    CefRefPtr<CefResourceHandler> handler = Ask(request);
    if (handler)
        m_answers[request.get()] = handler;
    else
        m_answers.erase(request.get());
    return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request)
{
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(request.get());
    if (it == m_answers.end())
        return nullptr;
    CefRefPtr<CefResourceHandler> handler = it->second;
    m_answers.erase(it);
    return handler;
}
