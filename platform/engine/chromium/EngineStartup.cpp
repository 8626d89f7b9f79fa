// Placeholder start-up until the Chromium backend lands: the engine threads
// run, the application is consulted, no browser comes up.
#include "platform/engine/Cef.h"
#include "platform/engine/CommandLine.h"
#include "platform/engine/EngineThreads.h"

#include <mutex>

namespace {

// Agrees to whatever scheme the application offers and records nothing, so a registration leaves
// no trace beyond the true it returns.
class SchemeRegistrar : public CefSchemeRegistrar {
public:
    bool AddCustomScheme(const CefString&, bool, bool, bool) override { return true; }
    IMPLEMENT_REFCOUNTING(SchemeRegistrar);
};

class CookieManager : public CefCookieManager {
public:
    void SetSupportedSchemes(const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback>) override
    {
        std::lock_guard lock(m_mutex);
        m_schemes = schemes;
    }
    std::vector<CefString> GetSupportedSchemes() override
    {
        std::lock_guard lock(m_mutex);
        // The caller's copy is made before the lock is released, so a concurrent
        // SetSupportedSchemes cannot change it halfway.
        return m_schemes;
    }

private:
    std::mutex m_mutex;
    std::vector<CefString> m_schemes;
    IMPLEMENT_REFCOUNTING(CookieManager);
};

} // namespace

bool CefInitialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp> application, void*)
{
    // While the threads run, a further call leaves here and the application is not consulted
    // again.
    if (EngineThreads::Instance().IsRunning())
        return false;
    // Both calls finish on the calling thread before Start below.
    if (application) {
        application->OnBeforeCommandLineProcessing(CefString(), CefCommandLine::CreateCommandLine());
        application->OnRegisterCustomSchemes(new SchemeRegistrar());
    }
    EngineThreads::Instance().Start({});
    CefRefPtr<CefBrowserProcessHandler> handler = application ? application->GetBrowserProcessHandler() : nullptr;
    // Posted after Start, which brings up the threads; the task's own reference keeps the handler
    // alive until it has run.
    if (handler)
        CefPostTask(TID_UI, CefCreateClosureTask([handler] { handler->OnContextInitialized(); }));
    return false;
}

void CefShutdown()
{
    EngineThreads::Instance().Stop();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo&, CefRefPtr<CefClient>, const CefString&,
    const CefBrowserSettings&, CefRefPtr<CefRequestContext>)
{
    return false;
}

bool CefRegisterSchemeHandlerFactory(const CefString&, const CefString&, CefRefPtr<CefSchemeHandlerFactory>)
{
    return true;
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback>)
{
    // Made on the first call and shared by later ones; two threads that call first at the same
    // time still get one manager.
    static CefRefPtr<CefCookieManager> manager = new CookieManager();
    return manager;
}
