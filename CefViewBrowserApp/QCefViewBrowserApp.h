// QCefViewBrowserApp: the application object the engine consults while it
// starts and runs in the browser-process role. It appends the program's
// fixed command-line switches, registers the custom scheme "zumbrane", and
// once the engine context is ready limits cookies to "http"/"https",
// registers the custom scheme's handler factory and creates the program's
// delegate. Browser-process events are forwarded to the delegates.
//
// The delegate set is filled once on the engine UI thread
// (OnContextInitialized), before any child process starts, and only read
// afterwards, so it needs no lock.
#pragma once

#include "platform/engine/CefApp.h"

#include <functional>
#include <set>

class QCefViewBrowserApp : public CefApp, public CefBrowserProcessHandler {
public:
    // The application's extension point; the base does nothing.
    class BrowserDelegate : public virtual CefBaseRefCounted {
    public:
        virtual void OnContextInitialized(CefRefPtr<QCefViewBrowserApp> app) { (void)app; }
        virtual void OnBeforeChildProcessLaunch(
            CefRefPtr<QCefViewBrowserApp> app, CefRefPtr<CefCommandLine> command_line)
        {
            (void)app, (void)command_line;
        }
        virtual void OnRenderProcessThreadCreated(
            CefRefPtr<QCefViewBrowserApp> app, CefRefPtr<CefListValue> extra_info)
        {
            (void)app, (void)extra_info;
        }
    };

    struct DelegateOrder {
        bool operator()(const CefRefPtr<BrowserDelegate>& a, const CefRefPtr<BrowserDelegate>& b) const
        {
            return std::less<BrowserDelegate*>()(a.get(), b.get());
        }
    };
    using DelegateSet = std::set<CefRefPtr<BrowserDelegate>, DelegateOrder>;

    const DelegateSet& GetDelegates() const { return m_Delegates; }

    // CefApp
    void OnBeforeCommandLineProcessing(
        const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
    void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

    // CefBrowserProcessHandler
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
    void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

private:
    DelegateSet m_Delegates;
    IMPLEMENT_REFCOUNTING(QCefViewBrowserApp);
};
