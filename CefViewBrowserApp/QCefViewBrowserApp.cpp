/*
 * Sets up the engine at its start-up hooks: switches first, then the scheme, and once the context
 * exists the cookie schemes, the handler factory and the delegate. Later child-process events are
 * passed on to each delegate in the set.
 */
#include "CefViewBrowserApp/QCefViewBrowserApp.h"

#include "CefViewBrowserApp/CustomScheme.h"
#include "CefViewBrowserApp/QCefViewDefaultBrowserDelegate.h"
#include "CefViewBrowserApp/SchemeHandlers/QCefViewDefaultSchemeHandler.h"

void QCefViewBrowserApp::OnBeforeCommandLineProcessing(
    const CefString&, CefRefPtr<CefCommandLine> command_line)
{
    command_line->AppendSwitch("disable-spell-checking");
    command_line->AppendSwitch("disable-pdf-extension");
    command_line->AppendSwitch("enable-direct-write");
    command_line->AppendSwitch("allow-file-access-from-files");
    // Asks the engine to share one renderer process between browsers, so a renderer crash can
    // affect several pages at once.
    command_line->AppendSwitchWithValue("renderer-process-limit", "1");
    command_line->AppendSwitch("disable-web-security");
    command_line->AppendSwitchWithValue(
        "ppapi-flash-path", "ppflash/32_0_0_223/pepflashplayer32_32_0_0_223.dll");
    // One CSS pixel stays one device pixel, whatever scale the desktop uses.
    command_line->AppendSwitchWithValue("force-device-scale-factor", "1");
}

void QCefViewBrowserApp::OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar)
{
    // The scheme is not standard, not local and not display-isolated; URLs of a non-standard
    // scheme are not parsed into host and path.
    registrar->AddCustomScheme(CUSTOM_SCHEME_NAME, false, false, false);
}

void QCefViewBrowserApp::OnContextInitialized()
{
    // Inserted before the loop below, so that the new delegate also receives this notification.
    m_Delegates.insert(new QCefViewDefaultBrowserDelegate::BrowserDelegate());
    CefCookieManager::GetGlobalManager(nullptr)->SetSupportedSchemes({ "http", "https" }, nullptr);
    CefRegisterSchemeHandlerFactory(
        CUSTOM_SCHEME_NAME, CUSTOM_SCHEME_DOMAIN, new QCefViewDefaultSchemeHandler::SchemeHandlerFactory());
    for (const CefRefPtr<BrowserDelegate>& delegate : m_Delegates)
        delegate->OnContextInitialized(this);
}

void QCefViewBrowserApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line)
{
    for (const CefRefPtr<BrowserDelegate>& delegate : m_Delegates)
        delegate->OnBeforeChildProcessLaunch(this, command_line);
}

void QCefViewBrowserApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info)
{
    for (const CefRefPtr<BrowserDelegate>& delegate : m_Delegates)
        delegate->OnRenderProcessThreadCreated(this, extra_info);
}
