// The dialogs of one browser's page: alert, confirm, prompt and the
// leave-page question arrive from Chromium (Page.javascriptDialogOpening),
// go to the client's dialog handler first and otherwise show as the
// engine's own JsDialogWindow. A page that keeps opening dialogs is offered
// the choice to stop them; once chosen they are answered at once. The open
// dialog is declined when its browser closes. Engine UI thread only.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/ui/PageDialogGate.h"
#include "platform/window/WinTypes.h"

#include <memory>

class ChromiumBrowser;
class JsDialogWindow;
struct JsDialogContent;

class PageDialogs {
public:
    explicit PageDialogs(ChromiumBrowser& browser);
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    void OnOpening(const Json& params);
    // The main frame committed another document.
    void NewDocument();
    // The browser is closing: the open dialog is declined.
    void EndForClose();
    // The dialog window on the screen, or 0.
    HWND Window() const;

private:
    void Show(
        const JsDialogContent& content, cef_jsdialog_type_t type, CefRefPtr<CefJSDialogCallback> callback);
    void AnswerQuietly(CefRefPtr<CefJSDialogCallback> callback, bool accept);

    ChromiumBrowser& m_browser;
    PageDialogGate m_gate;
    std::unique_ptr<JsDialogWindow> m_window;
    unsigned m_shown = 0; // dialogs shown so far, to tell them apart
};
