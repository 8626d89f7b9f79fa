// The dialogs of one browser's page: alert, confirm, prompt and the
// leave-page question arrive from Chromium (Page.javascriptDialogOpening),
// go to the client's dialog handler first and otherwise show as the
// engine's own JsDialogWindow. A page that keeps opening dialogs is offered
// the choice to stop them; once chosen they are answered at once.
//
// All pages share one renderer, and a script that loops on dialogs never
// lets it go: neither once its dialogs are answered at once, nor once its
// browser is closed (its dialogs then return at once). Such a script cannot
// be interrupted over DevTools while it loops (Runtime.terminateExecution
// stays pending), so the renderer is crashed instead: the other pages come
// back through the engine's crash recovery (a reload), and the looping page
// is replaced by a page that says why. Engine UI thread only.
#pragma once

#include "platform/engine/CefClient.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/ui/PageDialogGate.h"

#include <functional>
#include <memory>

class ChromiumBrowser;
class JsDialogWindow;
struct JsDialogContent;

class PageDialogs {
public:
    // What a page that looped on dialogs shows once it was stopped.
    static constexpr const char* kStoppedPage
        = "data:text/html;charset=utf-8,<title>Page stopped</title>"
          "<p style='font:14px sans-serif;margin:2em'>This page was stopped because it kept opening dialogs.</p>";
    // How long a closing page whose dialog was answered has to show that it
    // loops (by opening the next dialog) before it is closed as it is.
    static constexpr int kCloseProbeMs = 300;

    explicit PageDialogs(ChromiumBrowser& browser);
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    void OnOpening(const Json& params);
    // One of our dialogs waits for the person: the page can take no input
    // now (Chromium would hold it and hand it to the page afterwards).
    bool HoldPage() const;
    // The person went for the page: the dialog comes forward instead.
    void BringForward();
    // The main frame committed another document.
    void NewDocument();
    // The browser is closing: its open dialog is declined, and a page that
    // loops on dialogs is stopped. then(crashed) runs once, when the target
    // may be closed; crashed tells that the renderer was crashed for it.
    void EndForClose(std::function<void(bool crashed)> then);
    // The page's renderer crashed; true when that was the dialogs' doing
    // and they took care of what follows (no reload of this page).
    bool OnCrashed();

private:
    void Show(const JsDialogContent& content, cef_jsdialog_type_t type, CefRefPtr<CefJSDialogCallback> callback);
    void AnswerQuietly(CefRefPtr<CefJSDialogCallback> callback, bool accept);
    void CrashRenderer();
    void FinishClose(bool crashed);

    ChromiumBrowser& m_browser;
    PageDialogGate m_gate;
    std::unique_ptr<JsDialogWindow> m_window;
    unsigned m_shown = 0; // dialogs shown so far, to tell them apart
    std::function<void(bool)> m_afterClose; // while closing
    bool m_crashRequested = false;
};
