/*
 * Compares a request's URL with one fixed string and answers a match from the stored page, which
 * SetPageContent builds and swaps in under the lock that OnRequest reads it with.
 */
#include "CefViewBrowserApp/RequestDumpResourceProvider.h"

#include "CefViewBrowserApp/EmptyPageResourceHandler.h"
#include "CefViewBrowserApp/PageWrapper.h"
#include "common/AutoLock.h"
#include "platform/engine/CefRequest.h"

RequestDumpResourceProvider::RequestDumpResourceProvider(std::string strUrl)
    : m_strUrl(std::move(strUrl))
{
}

bool RequestDumpResourceProvider::OnRequest(CefRefPtr<CefResourceManager::Request> request)
{
    if (request->url() != m_strUrl)
        return false;
    CefRefPtr<CefStreamReader> stream;
    {
        CAutoLock lock(&m_lock);
        if (!m_strContent.empty())
            stream = CefStreamReader::CreateForData(m_strContent.data(), m_strContent.size());
    }
    // The answer is handed over with the lock already released, so whatever Continue runs cannot
    // hold up SetPageContent.
    if (stream)
        request->Continue(new CefStreamResourceHandler("text/html", stream));
    else
        request->Continue(new EmptyPageResourceHandler());
    return true;
}

void RequestDumpResourceProvider::SetPageContent(std::string_view html)
{
    CAutoLock lock(&m_lock);
    m_strContent = BuildPage(html, PROVIDER_SEPARATOR_TABS);
}
