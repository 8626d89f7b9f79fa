/*
 * Routes a page's dialog to the client's handler, to a quiet answer or to the engine's own window,
 * and sends the reply back as a DevTools command. OnOpening makes that choice, and Show ties the
 * window's answer to the gate, the callback and the handler. A pending m_afterClose marks the
 * browser as closing and changes how new dialogs and crashes are treated. EndForClose sets it, and
 * FinishClose consumes it once the page has been let go or its renderer crashed.
 */
#include "platform/engine/chromium/ui/PageDialogs.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/devtools/JsonFields.h"
#include "platform/engine/chromium/JsDialogWindow.h"
#include "platform/engine/chromium/ui/DialogTitle.h"
#include "platform/engine/chromium/ui/UiText.h"
#include "platform/window/XDisplayAccess.h"

#include <atomic>

namespace {

// Answers one page dialog once, from any thread.
class DialogCallback : public CefJSDialogCallback {
public:
    explicit DialogCallback(CefRefPtr<ChromiumBrowser> browser)
        : m_browser(browser)
    {
    }
    void Continue(bool success, const CefString& user_input) override
    {
        // exchange returns the earlier value, so the first caller sends the command and later ones
        // return, even when two threads race.
        if (m_done.exchange(true))
            return;
        m_browser->Command("Page.handleJavaScriptDialog",
            { { "accept", success }, { "promptText", user_input.ToString() } });
    }

private:
    // Holds a reference so that the browser still exists when a handler answers late.
    CefRefPtr<ChromiumBrowser> m_browser;
    std::atomic<bool> m_done { false };
    IMPLEMENT_REFCOUNTING(DialogCallback);
};

// Types other than confirm and prompt, "beforeunload" among them, come out as an alert; OnOpening
// deals with "beforeunload" before calling this.
cef_jsdialog_type_t DialogType(const std::string& type)
{
    return type == "confirm" ? JSDIALOGTYPE_CONFIRM
        : type == "prompt"   ? JSDIALOGTYPE_PROMPT
                             : JSDIALOGTYPE_ALERT;
}

} // namespace

PageDialogs::PageDialogs(ChromiumBrowser& browser)
    : m_browser(browser)
{
}

PageDialogs::~PageDialogs() = default;

void PageDialogs::OnOpening(const Json& params)
{
    const std::string type = JsonFields::Text(params, "type", "alert");
    const std::string message = JsonFields::Text(params, "message");
    const std::string url = JsonFields::Text(params, "url");
    const auto now = PageDialogGate::Clock::now();
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    CefRefPtr<CefClient> client = m_browser.GetClient();
    CefRefPtr<CefJSDialogHandler> handler = client ? client->GetJSDialogHandler() : nullptr;
    CefRefPtr<DialogCallback> callback = new DialogCallback(browser);
    if (m_afterClose) {
        // The closing page answered with another dialog: it loops.
        callback->Continue(type == "beforeunload", CefString());
        if (type != "beforeunload")
            CrashRenderer();
        return;
    }
    if (type == "beforeunload") {
        // A browser the main client closes leaves without asking.
        if (m_browser.IsClosing()) {
            callback->Continue(true, CefString());
            return;
        }
        // A handler that returns true has taken over the callback and answers it itself, so
        // nothing more may be shown here.
        if (handler && handler->OnBeforeUnloadDialog(browser, message, false, callback))
            return;
        const UiText text = UiText::Desktop();
        JsDialogContent content;
        content.title = text(UiWord::LeaveTitle);
        content.message = text(UiWord::LeaveMessage);
        content.acceptLabel = text(UiWord::Leave);
        content.cancelLabel = text(UiWord::Cancel);
        // The leave question does not pass through m_gate.Next, so it is not offered the choice to
        // stop further dialogs.
        Show(content, JSDIALOGTYPE_CONFIRM, callback);
        return;
    }
    const cef_jsdialog_type_t dialogType = DialogType(type);
    const std::string defaultPrompt = JsonFields::Text(params, "defaultPrompt");
    bool suppress = false;
    if (handler && handler->OnJSDialog(browser, url, dialogType, message, defaultPrompt, callback, suppress))
        return;
    // Reached only for dialogs the handler did not take, so those it took do not go through the
    // gate's verdict.
    PageDialogGate::Verdict verdict = m_gate.Next(now);
    // Suppressed by the handler or by a person's choice: answered "cancel"
    // at once, and watched for a runaway loop.
    if (suppress || verdict == PageDialogGate::Verdict::AnswerQuietly) {
        AnswerQuietly(callback, false);
        return;
    }
    // Without a display no one can answer: an alert is acknowledged and a
    // question declined, so the page never hangs.
    if (!GetThreadXDisplay()) {
        AnswerQuietly(callback, dialogType == JSDIALOGTYPE_ALERT);
        return;
    }
    CefRefPtr<CefFrame> main = m_browser.GetMainFrame();
    const UiText text = UiText::Desktop();
    JsDialogContent content;
    content.title = DialogTitle(url, main ? main->GetURL().ToString() : std::string());
    content.message = message;
    content.acceptLabel = text(UiWord::Ok);
    // The empty label is what leaves an alert with a single button.
    content.cancelLabel = dialogType == JSDIALOGTYPE_ALERT ? std::string() : text(UiWord::Cancel);
    content.suppressLabel = text(UiWord::PreventDialogs);
    content.hasField = dialogType == JSDIALOGTYPE_PROMPT;
    content.fieldText = defaultPrompt;
    content.offerSuppress = verdict == PageDialogGate::Verdict::ShowWithChoice;
    Show(content, dialogType, callback);
}

void PageDialogs::Show(
    const JsDialogContent& content, cef_jsdialog_type_t type, CefRefPtr<CefJSDialogCallback> callback)
{
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    unsigned serial = ++m_shown;
    // Captures a counted browser reference rather than this, and reaches PageDialogs through it,
    // so the object is still there when the answer arrives.
    auto done = [browser, serial, type, callback](const JsDialogWindow::Answer& answer) {
        PageDialogs& dialogs = browser->Dialogs();
        // The gate learns the time of the answer, and any choice to stop, before Continue lets the
        // page run on to its next dialog.
        dialogs.m_gate.Answered(PageDialogGate::Clock::now());
        if (answer.suppressFurther)
            dialogs.m_gate.Suppress();
        callback->Continue(answer.accepted, type == JSDIALOGTYPE_PROMPT ? answer.text : std::string());
        CefRefPtr<CefClient> client = browser->GetClient();
        if (CefRefPtr<CefJSDialogHandler> handler = client ? client->GetJSDialogHandler() : nullptr)
            handler->OnDialogClosed(browser);
        // The window is still on the stack here; it goes afterwards, unless
        // the page's next dialog took its place by then.
        CefPostTask(TID_UI, CefCreateClosureTask([browser, serial] {
            PageDialogs& later = browser->Dialogs();
            // If dialog 4 is answered and dialog 5 opens before this task runs, m_shown is 5 and
            // the newer window stays.
            if (later.m_shown == serial)
                later.m_window.reset();
        }));
    };
    m_window = std::make_unique<JsDialogWindow>(content, m_browser.GetWindowHandle(), std::move(done));
}

bool PageDialogs::HoldPage() const
{
    // An answered window lingers until its posted task runs, so its existence alone does not mean
    // the page is held.
    return m_window && m_window->Waiting();
}

void PageDialogs::BringForward()
{
    if (HoldPage())
        m_window->BringForward();
}

void PageDialogs::AnswerQuietly(CefRefPtr<CefJSDialogCallback> callback, bool accept)
{
    callback->Continue(accept, CefString());
    if (m_gate.AnsweredQuietly(PageDialogGate::Clock::now()))
        CrashRenderer();
}

// The flag makes repeated calls harmless while a crash is pending; OnCrashed clears it.
void PageDialogs::CrashRenderer()
{
    if (m_crashRequested)
        return;
    m_crashRequested = true;
    m_browser.Command("Page.crash", Json::object());
    if (!m_afterClose)
        return;
    // A renderer that does not report its crash does not hold the close.
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    // Whichever of this timer and OnCrashed comes first finishes the close; the other finds
    // m_afterClose empty and does nothing.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([browser] { browser->Dialogs().FinishClose(true); }), 1000);
}

// False means the crash was not requested here, and recovery is left to the caller. For a
// requested one, a closing browser finishes its close, while an open one loads the stopped page.
bool PageDialogs::OnCrashed()
{
    if (!m_crashRequested)
        return false;
    m_crashRequested = false;
    if (m_afterClose) {
        FinishClose(true);
        return true;
    }
    if (CefRefPtr<CefFrame> main = m_browser.GetMainFrame())
        main->LoadURL(kStoppedPage);
    return true;
}

void PageDialogs::NewDocument()
{
    m_gate.NewDocument();
    CefRefPtr<CefClient> client = m_browser.GetClient();
    if (CefRefPtr<CefJSDialogHandler> handler = client ? client->GetJSDialogHandler() : nullptr)
        handler->OnResetDialogState(&m_browser);
}

// Without a callback there is nothing to wait for, so the window is just dropped and no loop check
// is made.
void PageDialogs::EndForClose(std::function<void(bool)> then)
{
    bool open = m_window != nullptr;
    if (!then) {
        m_window.reset();
        return;
    }
    // Set before the window goes, so that a dialog the page opens next is recognised in OnOpening
    // as one from a closing page.
    m_afterClose = std::move(then);
    // Asked before the reset, with the window's state saved in open, because the gate's answer
    // depends on whether a dialog was still up.
    bool looping = m_gate.Looping(PageDialogGate::Clock::now(), open);
    m_window.reset();
    if (looping) {
        CrashRenderer();
    } else if (open) {
        // Answered, a looping page opens its next dialog at once.
        CefRefPtr<ChromiumBrowser> browser = &m_browser;
        // A dialog opened within the 300 ms makes OnOpening request a crash, and this task then
        // leaves the finish to the crash path. If that crash was already handled, the flag is
        // clear again but FinishClose has nothing left to run.
        CefPostDelayedTask(TID_UI, CefCreateClosureTask([browser] {
            PageDialogs& dialogs = browser->Dialogs();
            if (!dialogs.m_crashRequested)
                dialogs.FinishClose(false);
        }),
            kCloseProbeMs);
    } else {
        FinishClose(false);
    }
}

void PageDialogs::FinishClose(bool crashed)
{
    if (!m_afterClose)
        return;
    // The callback is moved out and the member cleared before the call, so it runs once even if it
    // leads back here. The explicit nullptr is needed because a moved-from std::function is not
    // guaranteed to be empty.
    auto then = std::move(m_afterClose);
    m_afterClose = nullptr;
    then(crashed);
}
