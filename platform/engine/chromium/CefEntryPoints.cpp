// The engine API's free functions, served by the Chromium engine.
#include "platform/engine/Cef.h"
#include "platform/engine/chromium/ChromiumEngine.h"

// The last pointer is left unnamed because nothing here reads it; the engine is handed the other
// three.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application, void*)
{
    return ChromiumEngine::Instance().Initialize(args, settings, application);
}

void CefShutdown()
{
    ChromiumEngine::Instance().Shutdown();
}

// The request context is not passed on, so browsers asked for with different contexts reach the
// engine alike.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
    const CefString& url, const CefBrowserSettings& settings, CefRefPtr<CefRequestContext>)
{
    return ChromiumEngine::Instance().CreateBrowser(windowInfo, client, url.ToString(), settings);
}

bool CefRegisterSchemeHandlerFactory(
    const CefString& scheme_name, const CefString& domain_name, CefRefPtr<CefSchemeHandlerFactory> factory)
{
    // An empty scheme is refused before the engine hears of it, while an empty domain passes
    // through unchanged.
    if (scheme_name.empty())
        return false;
    ChromiumEngine::Instance().RegisterSchemeHandlerFactory(
        scheme_name.ToString(), domain_name.ToString(), factory);
    return true;
}

void CefSetEngineLostHandler(std::function<void(const std::string& reason)> handler)
{
    // The handler came by value, so moving it on spares a copy of its captures.
    ChromiumEngine::Instance().SetLostHandler(std::move(handler));
}
