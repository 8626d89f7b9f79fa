// Engine start-up: the settings, the main arguments, the application object
// the engine consults while it starts (command-line switches, custom
// schemes, browser-process events), CefInitialize and CefShutdown, and the
// process-wide registrations made once the engine context is ready (scheme
// handler factories, the cookie manager).
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefValues.h"

#include <functional>
#include <string>
#include <vector>

class CefRequest;
class CefResourceHandler;
class CefBrowser;
class CefFrame;

// The engine's command line. Switches are given without their leading "--".
class CefCommandLine : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    virtual void AppendSwitch(const CefString& name) = 0;
    virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
    virtual bool HasSwitch(const CefString& name) = 0;
    virtual CefString GetSwitchValue(const CefString& name) = 0;
    // Every switch in order as "--name" or "--name=value".
    virtual std::vector<CefString> GetSwitches() = 0;
};

// Takes the custom schemes the application registers during start-up.
class CefSchemeRegistrar : public virtual CefBaseRefCounted {
public:
    virtual bool AddCustomScheme(
        const CefString& scheme_name, bool is_standard, bool is_local, bool is_display_isolated)
        = 0;
};

class CefResourceBundleHandler : public virtual CefBaseRefCounted { };
class CefRenderProcessHandler : public virtual CefBaseRefCounted { };
class CefPrintHandler : public virtual CefBaseRefCounted { };

// Browser-process events.
class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
public:
    // Engine UI thread, once, when the engine context is ready.
    virtual void OnContextInitialized() { }
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) { (void)command_line; }
    // Engine IO thread.
    virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) { (void)extra_info; }
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
};

// The application object handed to CefInitialize.
class CefApp : public virtual CefBaseRefCounted {
public:
    // Called during CefInitialize on the caller's thread; the switches
    // appended are passed to the browser engine.
    virtual void OnBeforeCommandLineProcessing(
        const CefString& process_type, CefRefPtr<CefCommandLine> command_line)
    {
        (void)process_type;
        (void)command_line;
    }
    // Called during CefInitialize on the caller's thread.
    virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) { (void)registrar; }
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// The engine's log levels; LOGSEVERITY_DISABLE turns the engine's log off.
enum cef_log_severity_t {
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    LOGSEVERITY_DISABLE = 99,
};

// Engine settings. Fields left at their defaults keep the engine's default.
struct CefSettings {
    int no_sandbox = 0;
    int multi_threaded_message_loop = 0;
    int log_severity = LOGSEVERITY_DEFAULT;
    // Local developer-tools port. Opened only when remote_debugging_allowed is
    // also set: the port takes commands from every local process without
    // authentication, so it is for internal staff only.
    int remote_debugging_port = 0;
    int remote_debugging_allowed = 0;
    CefString browser_subprocess_path;
    // The browser engine's executable; empty: $ZUMBRA_BROWSER, else
    // /usr/lib/chromium/chromium.
    CefString browser_executable_path;
    // A browser engine that dies is started again, and every browser shows
    // its page again, engine_restart_limit times within
    // engine_restart_window_ms; the next death within that time is final
    // (see CefSetEngineLostHandler).
    int engine_restart_limit = 3;
    int engine_restart_window_ms = 60000;
};

// Arguments of the process's main().
struct CefMainArgs {
    CefMainArgs() = default;
    CefMainArgs(int argc_, char** argv_)
        : argc(argc_)
        , argv(argv_)
    {
    }
    int argc = 0;
    char** argv = nullptr;
};

// Starts the engine threads and the browser engine. True when the engine
// came up; when it did not, the process goes on and browsers never come up.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
    void* windows_sandbox_info);
// Closes every browser, ends the browser engine and the engine threads.
void CefShutdown();
// Our layer's own addition: handler is called once, on the engine UI
// thread, when the browser engine is lost for good (it died more often than
// the restart rule of CefSettings allows); from then on no browser comes up
// or loads. May be set before CefInitialize.
void CefSetEngineLostHandler(std::function<void(const std::string& reason)> handler);

// Makes resource handlers for requests of a registered scheme (engine IO
// thread).
class CefSchemeHandlerFactory : public virtual CefBaseRefCounted {
public:
    virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
        const CefString& scheme_name, CefRefPtr<CefRequest> request)
        = 0;
};

// Registers a factory for the scheme (and host, when domain_name is not
// empty). A later registration for the same pair replaces the earlier one.
bool CefRegisterSchemeHandlerFactory(
    const CefString& scheme_name, const CefString& domain_name, CefRefPtr<CefSchemeHandlerFactory> factory);

class CefCompletionCallback : public virtual CefBaseRefCounted {
public:
    virtual void OnComplete() = 0;
};

// The engine's cookie store.
class CefCookieManager : public virtual CefBaseRefCounted {
public:
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    // Schemes whose responses may keep cookies.
    virtual void SetSupportedSchemes(
        const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback> callback)
        = 0;
    virtual std::vector<CefString> GetSupportedSchemes() = 0;
};
