/*
 * Presents a headless Chromium page, driven over the DevTools protocol, as a CEF browser: calls
 * from the client become protocol commands, and protocol events become calls on the client's
 * handlers. Attach sends the set-up commands for a target, Ready lets traffic through once they
 * have answered, and OnEvent then spreads events over the frames, the view and the helpers. What
 * goes through Command before Ready waits in a queue. m_mutex guards the state that callers on
 * other threads share, such as the frame map, the queue and the loading and history flags.
 * LoseTarget takes the target away but keeps the browser ready for another Attach, while
 * FinishClose ends it for good.
 */
#include "platform/engine/chromium/ChromiumBrowser.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/BrowserView.h"
#include "platform/engine/chromium/ChromiumEngine.h"
#include "platform/engine/chromium/ContextMenuParams.h"
#include "platform/engine/chromium/ContextMenuWindow.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/RequestInterceptor.h"
#include "platform/engine/chromium/clipboard/ClipboardBridge.h"
#include "platform/engine/chromium/devtools/JsonFields.h"
#include "platform/engine/chromium/devtools/PageCall.h"
#include "platform/engine/chromium/ui/PageDialogs.h"
#include "platform/engine/chromium/ui/PageFileChooser.h"
#include "platform/engine/chromium/ui/PagePopups.h"
#include "platform/window/WinApi.h"

#include <glog/logging.h>

namespace {

// Turns a message's arguments into a JSON array with one element per entry. The loop condition
// also covers a null list, which gives an empty array.
Json ToJson(CefRefPtr<CefListValue> list)
{
    Json out = Json::array();
    for (size_t i = 0; list && i < list->GetSize(); ++i) {
        switch (list->GetType(i)) {
        case VTYPE_BOOL:
            out.push_back(list->GetBool(i));
            break;
        case VTYPE_INT:
            out.push_back(list->GetInt(i));
            break;
        case VTYPE_DOUBLE:
            out.push_back(list->GetDouble(i));
            break;
        case VTYPE_STRING:
            out.push_back(list->GetString(i).ToString());
            break;
        default:
            // A null, binary, dictionary or nested list entry still takes its place, so that later
            // arguments keep their index: 7, a binary value and "a" become 7, null and "a".
            out.push_back(nullptr);
        }
    }
    return out;
}

} // namespace

// The helpers take a reference to a browser that is still being built, and belong to it. There is
// no window or target yet: CreateView and Attach bring those, and the view stays optional, which
// is why m_view is tested before use.
ChromiumBrowser::ChromiumBrowser(int identifier, CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo,
    const CefBrowserSettings& settings, bool isPopup)
    : m_identifier(identifier)
    , m_client(client)
    , m_windowInfo(windowInfo)
    , m_settings(settings)
    , m_isPopup(isPopup)
    , m_clipboard(std::make_unique<ClipboardBridge>(*this))
    , m_dialogs(std::make_unique<PageDialogs>(*this))
    , m_popups(std::make_unique<PagePopups>(*this))
    , m_fileChooser(std::make_unique<PageFileChooser>(*this))
{
}

// Defined here because deleting what the unique_ptr members own needs the complete helper types.
ChromiumBrowser::~ChromiumBrowser() = default;

// The window handle is copied out of the view, so GetWindowHandle never has to touch m_view, which
// FinishClose destroys.
void ChromiumBrowser::CreateView()
{
    m_view = std::make_unique<BrowserView>(this, m_windowInfo);
    m_windowHandle = m_view->Window();
}

// The client fills an empty model first and may then show the menu itself. A window of our own
// opens only when there are items and RunContextMenu declined.
void ChromiumBrowser::ShowContextMenu(int x, int y)
{
    CefRefPtr<CefContextMenuHandler> handler = m_client ? m_client->GetContextMenuHandler() : nullptr;
    CefRefPtr<CefFrame> frame = GetMainFrame();
    if (!handler || !frame)
        return;
    CefRefPtr<CefContextMenuParams> params = new ContextMenuParams(x, y, frame->GetURL());
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    handler->OnBeforeContextMenu(this, frame, params, model);
    // The count is tested first, so the client is not asked to run an empty menu.
    if (model->GetCount() == 0 || handler->RunContextMenu(this, frame, params, model, nullptr))
        return;
    // The handler got view coordinates, but the menu window needs screen ones: a click at 10,20 in
    // a client area that starts at 300,200 opens the menu at 310,220.
    POINT pt { x, y };
    ClientToScreen(m_windowHandle, &pt);
    // The callback keeps the browser, handler, frame and parameters alive while the menu is open.
    // As the browser in turn owns the menu, resetting m_menu is what lets go of them again.
    CefRefPtr<ChromiumBrowser> self = this;
    m_menu
        = std::make_unique<ContextMenuWindow>(model, pt.x, pt.y, [self, handler, frame, params](int command) {
              // A negative command means that nothing was chosen. The dismissal is reported either
              // way, after the command if there was one.
              if (command >= 0)
                  handler->OnContextMenuCommand(self, frame, params, command, EVENTFLAG_NONE);
              handler->OnContextMenuDismissed(self, frame);
              // The menu window is still on the stack here; it goes afterwards.
              CefPostTask(TID_UI, CefCreateClosureTask([self] { self->m_menu.reset(); }));
          });
}

// Sends a protocol command to this browser's session, or keeps it until Ready. On the UI thread,
// input first passes the pop-ups and the clipboard bridge; input from another thread goes straight
// to the engine. A command given after FinishClose is dropped and its callback never runs.
void ChromiumBrowser::Command(
    const std::string& method, Json params, DevToolsClient::ReplyCallback callback, CefThreadId replyThread)
{
    // The test and the append happen under one lock, and Ready sets the flag and takes the queue
    // under the same one. A command is thus either in the queue that Ready takes or sent directly,
    // and cannot be stranded between the two.
    std::unique_lock lock(m_mutex);
    if (!m_attached) {
        // A closed browser attaches no more: a command kept for it would
        // keep the browser alive (it holds the browser) for good.
        if (m_finished)
            return;
        // The replay goes through Command again, from Ready on the UI thread, so that it picks up
        // the session id valid by then and queued input still passes the pop-ups and the clipboard
        // bridge.
        CefRefPtr<ChromiumBrowser> self = this;
        m_beforeAttach.push_back([self, method, params, callback, replyThread] {
            self->Command(method, params, callback, replyThread);
        });
        return;
    }
    // Released before calling out: the helpers hold a reference to this browser and may call
    // methods that take the same mutex.
    lock.unlock();
    // The pop-ups see a key before the clipboard bridge does. The parameters are not moved yet,
    // since a key that the pop-ups leave alone is still to be sent on.
    if (method == "Input.dispatchKeyEvent" && CefCurrentlyOn(TID_UI) && m_popups->TakeKey(params)) {
        // The pop-up's key is handled as the page would have: answered.
        if (callback)
            CefPostTask(replyThread, CefCreateClosureTask([callback] { callback(DevToolsReply { true, Json::object(), "" }); }));
        return;
    }
    // Input passes the clipboard bridge, which holds it behind a paste.
    if (method.rfind("Input.", 0) == 0 && CefCurrentlyOn(TID_UI)) {
        m_clipboard->Route(method, std::move(params), std::move(callback), replyThread);
        return;
    }
    ChromiumEngine::Instance().Send(method, std::move(params), m_sessionId, std::move(callback), replyThread);
}

// Binds the browser to a target, the first one or a replacement after LoseTarget. The main frame
// object is reused for a replacement, so references that the client holds to it go on meaning this
// browser's main frame.
void ChromiumBrowser::Attach(
    const std::string& sessionId, const std::string& targetId, const std::string& initialUrl)
{
    m_sessionId = sessionId;
    m_targetId = targetId;
    m_firstUrl = initialUrl;
    {
        std::lock_guard lock(m_mutex);
        if (m_mainFrame)
            m_mainFrame->Retarget(targetId);
        else
            m_mainFrame
                = new ChromiumFrame(this, ChromiumEngine::Instance().NextFrameIdentifier(), targetId, true);
        // Chromium gives a page's main frame the same id as its target, so the target id serves as
        // the key that later frame events will look up.
        m_frames[targetId] = m_mainFrame;
    }
    // The page domains answer only once the paused target runs, and only
    // then are the binding and the renderer script sure to be in place: the
    // first navigation waits for all of them.
    CefRefPtr<ChromiumBrowser> self = this;
    // Counts the set-up commands still unanswered. It must not reach zero before the last one is
    // added, so Attach needs to run on the UI thread, where the replies are delivered.
    auto remaining = std::make_shared<int>(0);
    // LoseTarget raises the epoch, which makes replies for the old target stale: one sent at epoch
    // 3 and answered at epoch 4 is ignored and cannot trigger Ready for the new target.
    uint64_t epoch = m_attachEpoch;
    // Goes to the engine directly, because Command would queue these until Ready, which itself
    // waits for them. A command that Chromium refuses still counts as answered, so one unsupported
    // setting does not hold up the browser.
    auto setup = [&](const char* method, Json params) {
        ++*remaining;
        ChromiumEngine::Instance().Send(
            method, std::move(params), sessionId,
            [self, remaining, initialUrl, epoch](const DevToolsReply& reply) {
                // A dead engine's target comes back through a new Attach.
                if (epoch != self->m_attachEpoch || (!reply.ok && reply.error == "browser gone"))
                    return;
                if (--*remaining == 0)
                    self->Ready(initialUrl);
            },
            TID_UI);
    };
    setup("Page.enable", Json::object());
    // Headless Chromium cancels file choosers; the layer shows its own.
    setup("Page.setInterceptFileChooserDialog", { { "enabled", true } });
    // Enabling this domain also reports the contexts that already exist, so OnEvent learns of
    // those made before the attachment too.
    setup("Runtime.enable", Json::object());
    setup("Inspector.enable", Json::object());
    // The binding gives the renderer script a function to call, and each call comes back as
    // Runtime.bindingCalled. The script added next runs in every new document ahead of the page's
    // own scripts.
    setup("Runtime.addBinding", { { "name", RendererScript::BindingName() } });
    setup("Page.addScriptToEvaluateOnNewDocument", { { "source", RendererScript::Source() } });
    // The first pattern pauses each request before it is sent, the second pauses document
    // responses as well, and the last field turns login challenges into events. Whatever is paused
    // stays so until it is answered.
    setup("Fetch.enable",
        { { "patterns",
              Json::array({ { { "urlPattern", "*" }, { "requestStage", "Request" } },
                  { { "urlPattern", "*" }, { "resourceType", "Document" }, { "requestStage", "Response" } } }) },
            { "handleAuthRequests", true } });
    // Certificate errors come to us to be refused, instead of Chromium's
    // error page that offers to go on.
    setup("Security.enable", Json::object());
    setup("Security.setOverrideCertificateErrors", { { "override", true } });
    // Dates, numbers and date inputs as the desktop's language writes them.
    if (const std::string locale = ChromiumEngine::Instance().PageLocale(); !locale.empty())
        setup("Emulation.setLocaleOverride", { { "locale", locale } });
    // Without a positive width and height the page keeps Chromium's default size. A scale factor
    // of 1 makes a CSS pixel one device pixel, so an 800 by 600 window gives an 800 by 600
    // viewport.
    if (m_windowInfo.width > 0 && m_windowInfo.height > 0)
        setup("Emulation.setDeviceMetricsOverride",
            { { "width", m_windowInfo.width }, { "height", m_windowInfo.height }, { "deviceScaleFactor", 1 },
                { "mobile", false } });
    // Sent last, so that the target starts to run with all of the set-up already on its way. It
    // has no callback and is not part of the count.
    ChromiumEngine::Instance().Send("Runtime.runIfWaitingForDebugger", Json::object(), sessionId, {}, TID_UI);
}

// Runs on the UI thread after the last set-up reply. The order matters: open the gate, start the
// view, navigate, replay what was queued, and only then tell the client that the browser exists.
void ChromiumBrowser::Ready(const std::string& initialUrl)
{
    if (m_closed)
        return;
    m_ready = true;
    // The queue is swapped into a local list so that the commands run after the lock is released;
    // each of them takes the mutex again in Command.
    std::vector<std::function<void()>> queued;
    std::string url = initialUrl;
    std::string html;
    bool isString = false;
    {
        std::lock_guard lock(m_mutex);
        m_attached = true;
        queued.swap(m_beforeAttach);
        // A browser that lost its engine shows again what it showed last.
        if (m_created && !m_restoreUrl.empty()) {
            url = m_restoreUrl;
            html = m_restoreHtml;
            isString = m_restoreIsString;
        }
    }
    // The screencast starts on the settled placeholder: asked for while a
    // navigation is under way it may be refused.
    if (m_view)
        m_view->StartPage();
    // Goes ahead of the queued commands, so that a navigation the client asked for in the meantime
    // comes later and wins over the initial address. It needs m_attached to be set already, or it
    // would be queued itself.
    if (!url.empty())
        Navigate(nullptr, url, html, isString);
    // Set only when another page is to replace the target's about:blank. If about:blank is itself
    // what was asked for, its commit is the browser's page and has to be reported.
    m_placeholderShown = !url.empty() && url != "about:blank";
    for (auto& f : queued)
        f();
    // After a replacement target the client already knows this browser, so OnAfterCreated is
    // called once in its life.
    if (m_created)
        return;
    m_created = true;
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = m_client ? m_client->GetLifeSpanHandler() : nullptr)
        lifeSpan->OnAfterCreated(this);
}

// Takes the browser back to its state before Attach when its target is gone. The restore address
// and m_created are left alone on purpose: they let Ready show the last page again without a
// second OnAfterCreated.
void ChromiumBrowser::LoseTarget()
{
    if (m_view)
        m_view->OnPageLost();
    ++m_attachEpoch;
    m_ready = false;
    m_sessionId.clear();
    // An empty target id also tells CloseBrowser that there is no target to close, and
    // ShowDevTools that there is nothing to inspect.
    m_targetId.clear();
    m_contextFrames.clear();
    m_committedLoads.clear();
    m_directDocuments.Clear();
    m_historyStarted = false;
    m_placeholderShown = false;
    m_restartView = false;
    m_menu.reset();
    m_dialogs->EndForClose({});
    m_popups->Close();
    m_fileChooser->Close();
    m_devTools = nullptr;
    // Clearing m_attached in the same locked step as the frame map sends later commands to the
    // queue again. The frames are detached from the local copy, after the lock is released.
    std::map<std::string, CefRefPtr<ChromiumFrame>> frames;
    {
        std::lock_guard lock(m_mutex);
        m_attached = false;
        frames.swap(m_frames);
        m_loading = false;
        m_canGoBack = false;
        m_canGoForward = false;
    }
    // The main frame stays the browser's; Attach gives it the new target.
    for (auto& [id, frame] : frames)
        if (frame != m_mainFrame)
            frame->Detach();
}

// Returns null for an unknown id. The result is a counted reference, so it stays valid even if the
// frame leaves the map after the lock is released.
CefRefPtr<ChromiumFrame> ChromiumBrowser::FrameByDevToolsId(const std::string& devToolsId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find(devToolsId);
    return it == m_frames.end() ? nullptr : it->second;
}

// Finds the frame or creates it, since an event may name a frame that has not been announced yet.
// An empty parent id means that the caller does not know it, and leaves the recorded one as it is.
// Callers must expect null once the browser has closed.
CefRefPtr<ChromiumFrame> ChromiumBrowser::EnsureFrame(
    const std::string& devToolsId, const std::string& parentId)
{
    std::lock_guard lock(m_mutex);
    auto it = m_frames.find(devToolsId);
    if (it != m_frames.end()) {
        if (!parentId.empty())
            it->second->SetParentId(parentId);
        return it->second;
    }
    // FinishClose detaches the frames it finds in the map; one created afterwards would be missed.
    if (m_closed)
        return nullptr;
    CefRefPtr<ChromiumFrame> frame
        = new ChromiumFrame(this, ChromiumEngine::Instance().NextFrameIdentifier(), devToolsId, false);
    frame->SetParentId(parentId);
    m_frames[devToolsId] = frame;
    return frame;
}

// Loads an address, or a document given as text under that address when isString is set. A null
// frame means the main one. For the main frame the request is also remembered, so that Ready can
// repeat it after the engine was lost.
void ChromiumBrowser::Navigate(
    CefRefPtr<ChromiumFrame> frame, const std::string& url, const std::string& html, bool isString)
{
    CefRefPtr<ChromiumFrame> target = frame;
    {
        std::lock_guard lock(m_mutex);
        if (!target)
            target = m_mainFrame;
    }
    // Before the first Attach there is no main frame object. Such a navigation counts as the main
    // one and is sent without a frame id, which Chromium takes as the top frame.
    bool main = !target || target->IsMain();
    // A URL that Chromium never fetches (a custom scheme) makes no request
    // to hear OnBeforeBrowse from: it is asked here, on its thread.
    if (!isString && !RequestInterceptor::IsFetchedScheme(url)) {
        if (!CefCurrentlyOn(TID_UI)) {
            CefRefPtr<ChromiumBrowser> self = this;
            CefPostTask(TID_UI, CefCreateClosureTask([self, frame, url] {
                self->Navigate(frame, url, std::string(), false);
            }));
            return;
        }
        // A true answer cancels the navigation here, before the restore address changes or a
        // command is sent.
        CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr;
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(url);
        if (handler && handler->OnBeforeBrowse(this, target, request, false))
            return;
    }
    int64_t frameKey = target ? target->GetIdentifier() : 0;
    // Recorded before the command goes out, so that the text is in place when DirectText is asked
    // for it. The number lets the reply be matched to this navigation rather than to a later one
    // in the same frame.
    uint64_t number = m_directDocuments.Navigating(frameKey, url, isString ? &html : nullptr);
    // Address and text are replaced together, because an old document's text must not be restored
    // under a new address.
    if (main) {
        std::lock_guard lock(m_mutex);
        m_restoreUrl = url;
        m_restoreHtml = isString ? html : std::string();
        m_restoreIsString = isString;
    }
    // The text of a string document is not part of the command: it waits in m_directDocuments
    // under this address.
    Json params = { { "url", url } };
    if (!main)
        params["frameId"] = target->DevToolsId();
    CefRefPtr<ChromiumBrowser> self = this;
    Command("Page.navigate", std::move(params), [self, frameKey, number](const DevToolsReply& reply) {
        // A failed command has no result object to read.
        bool answered = reply.ok && reply.result.is_object();
        // Page.navigate may succeed as a command although the navigation failed, which it then
        // tells in errorText. Both cases are passed on as a failure. The loader id is the same
        // kind that OnFrameNavigated later hands over with the commit.
        self->m_directDocuments.Answered(frameKey, number,
            JsonFields::Text(reply.result, "loaderId"), !answered || !JsonFields::Text(reply.result, "errorText").empty());
    });
}

// Runs script in the frame's default context without waiting for it: no callback is given, so
// neither a result nor an exception comes back.
void ChromiumBrowser::Evaluate(
    CefRefPtr<ChromiumFrame> frame, const std::string& code, const std::string& scriptUrl, int startLine)
{
    (void)startLine; // Chromium numbers the evaluated text from its first line.
    // With "f()" and the name "a.js" the page gets "f()", a line break and the sourceURL comment.
    // The break keeps a line comment at the end of the code from swallowing the name.
    std::string expression = code;
    if (!scriptUrl.empty())
        expression += "\n//# sourceURL=" + scriptUrl;
    Json params = { { "expression", expression } };
    // Without a known context the page's main document runs it.
    if (frame && frame->Context() != 0)
        params["contextId"] = frame->Context();
    Command("Runtime.evaluate", std::move(params));
}

// False also for a null frame. The address has to be given because the frame alone does not tell
// which document is meant.
bool ChromiumBrowser::DirectText(CefRefPtr<ChromiumFrame> frame, const std::string& url, std::string& html)
{
    return frame && m_directDocuments.TextFor(frame->GetIdentifier(), url, html);
}

// Ctrl or the middle button outranks shift, so ctrl+shift counts as a background tab. A plain
// press stores WOD_UNKNOWN and thereby cancels an earlier modified one.
void ChromiumBrowser::NoteMousePress(bool ctrl, bool shift, bool middle)
{
    std::lock_guard lock(m_mutex);
    m_lastPress = std::chrono::steady_clock::now();
    m_lastPressDisposition = ctrl || middle ? WOD_NEW_BACKGROUND_TAB : shift ? WOD_NEW_WINDOW : WOD_UNKNOWN;
}

// True if the latest press was a modified one at most 1500 ms ago: after 1400 ms it still counts,
// after 1600 ms it does not. The disposition is written only in that case, and asking does not use
// the press up.
bool ChromiumBrowser::RecentModifiedClick(cef_window_open_disposition_t& disposition)
{
    std::lock_guard lock(m_mutex);
    if (m_lastPressDisposition == WOD_UNKNOWN
        || std::chrono::steady_clock::now() - m_lastPress > std::chrono::milliseconds(1500))
        return false;
    disposition = m_lastPressDisposition;
    return true;
}

// Lists the default contexts alone, as OnEvent records no others. The map is read without the
// mutex, so this belongs on the thread that delivers the events.
std::vector<int> ChromiumBrowser::ScriptContexts() const
{
    std::vector<int> contexts;
    for (const auto& entry : m_contextFrames)
        contexts.push_back(entry.first);
    return contexts;
}

// Takes the protocol events for this browser's target, updates the frame and context records and
// passes the rest to the helper or handler concerned. Unlisted events are ignored, and so is
// everything after the close.
void ChromiumBrowser::OnEvent(const std::string& method, const Json& params)
{
    if (m_closed)
        return;
    if (method == "Page.frameAttached") {
        EnsureFrame(JsonFields::Text(params, "frameId"), JsonFields::Text(params, "parentFrameId"));
    } else if (method == "Page.frameNavigated") {
        OnFrameNavigated(JsonFields::Object(params, "frame"));
    } else if (method == "Page.navigatedWithinDocument") {
        // A move within the document, by fragment or history script, changes the address but not
        // the document. The frame keeps its name, and no load start is reported.
        if (CefRefPtr<ChromiumFrame> frame = FrameByDevToolsId(JsonFields::Text(params, "frameId")))
            frame->Navigated(JsonFields::Text(params, "url"), frame->GetName().ToString());
        RefreshHistory();
    } else if (method == "Page.frameDetached") {
        // Chromium also detaches a frame when it moves to another renderer process, with the
        // reason "swap". That frame lives on, so only a real removal drops it.
        if (JsonFields::Text(params, "reason") == "remove") {
            std::lock_guard lock(m_mutex);
            auto it = m_frames.find(JsonFields::Text(params, "frameId"));
            if (it != m_frames.end() && it->second != m_mainFrame) {
                it->second->Detach();
                m_frames.erase(it);
            }
            m_committedLoads.erase(JsonFields::Text(params, "frameId"));
        }
    } else if (method == "Page.frameStartedLoading" || method == "Page.frameStoppedLoading") {
        // Before Ready the target shows its initial empty document, which is
        // not a load of the browser's.
        if (m_ready)
            OnLoadingState(JsonFields::Text(params, "frameId"), method == "Page.frameStartedLoading");
    } else if (method == "Runtime.executionContextCreated") {
        const Json& context = JsonFields::Object(params, "context");
        const Json aux = JsonFields::Object(context, "auxData");
        // Isolated worlds have contexts too. Only the page's own one is recorded, since that is
        // where Evaluate should run its code.
        if (JsonFields::Boolean(aux, "isDefault")) {
            std::string frameId = JsonFields::Text(aux, "frameId");
            int id = JsonFields::Int(context, "id");
            // The link is kept both ways: from context to frame for calls out of the page, and
            // from frame to context for Evaluate.
            m_contextFrames[id] = frameId;
            if (CefRefPtr<ChromiumFrame> frame = EnsureFrame(frameId, ""))
                frame->SetContext(id);
            if (m_view)
                m_view->OnScriptContext(id);
        }
    } else if (method == "Runtime.executionContextDestroyed") {
        int id = JsonFields::Int(params, "executionContextId");
        auto it = m_contextFrames.find(id);
        if (it != m_contextFrames.end()) {
            // The new document's context may be reported before the old one is destroyed. If the
            // frame already has context 9 when the end of context 5 arrives, 9 must stay.
            if (CefRefPtr<ChromiumFrame> frame = FrameByDevToolsId(it->second);
                frame && frame->Context() == id)
                frame->SetContext(0);
            m_contextFrames.erase(it);
        }
    } else if (method == "Runtime.executionContextsCleared") {
        for (auto& [id, frameId] : m_contextFrames)
            if (CefRefPtr<ChromiumFrame> frame = FrameByDevToolsId(frameId))
                frame->SetContext(0);
        m_contextFrames.clear();
    } else if (method == "Runtime.bindingCalled") {
        if (JsonFields::Text(params, "name") != RendererScript::BindingName())
            return;
        auto it = m_contextFrames.find(JsonFields::Int(params, "executionContextId"));
        // A call from a context that is not in the map is taken as the main frame's.
        CefRefPtr<ChromiumFrame> frame
            = it != m_contextFrames.end() ? FrameByDevToolsId(it->second) : nullptr;
        OnPageCall(frame ? frame : m_mainFrame, JsonFields::Text(params, "payload"));
    } else if (method == "Page.frameRequestedNavigation") {
        std::string url = JsonFields::Text(params, "url");
        // A link opened into a new tab by a modified click (ctrl, middle,
        // shift) asks for no window.open; its new target waits for this.
        if (JsonFields::Text(params, "disposition", "currentTab") != "currentTab"
            && JsonFields::Text(params, "reason") == "anchorClick") {
            // Only a real modified press is a user's action: a page's own
            // ctrl-click event is blocked like any other pop-up.
            cef_window_open_disposition_t pressed;
            // Built in the shape of a Page.windowOpen event so that both kinds of new window take
            // the same path in the engine. Only the returned truth value matters here; the
            // disposition is just the required output.
            ChromiumEngine::Instance().OnWindowOpen(this,
                { { "url", url }, { "windowName", "" },
                    { "windowFeatures", Json::array({ "menubar", "toolbar" }) },
                    { "userGesture", RecentModifiedClick(pressed) } });
            return;
        }
        // The page started this one itself, so the record of direct documents is told, as it did
        // not come through Navigate.
        CefRefPtr<ChromiumFrame> frame = EnsureFrame(JsonFields::Text(params, "frameId"), "");
        if (frame)
            m_directDocuments.PageNavigating(frame->GetIdentifier(), url);
        CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr;
        if (handler && !RequestInterceptor::IsFetchedScheme(url)) {
            CefRefPtr<CefRequest> request = CefRequest::Create();
            request->SetURL(url);
            handler->OnBeforeBrowse(this, frame, request, false);
        }
    } else if (method == "Security.certificateError") {
        OnCertificateError(params);
    } else if (method == "Page.windowOpen") {
        ChromiumEngine::Instance().OnWindowOpen(this, params);
    } else if (method == "Inspector.targetCrashed") {
        // The contexts died with the renderer. The view is not restarted at once: m_restartView
        // leaves that to the next document that commits in the main frame.
        m_contextFrames.clear();
        m_restartView = true;
        if (m_view)
            m_view->OnPageLost();
        // When the dialogs claim the crash for themselves, the client does not hear of it.
        if (m_dialogs->OnCrashed())
            return;
        if (CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr)
            handler->OnRenderProcessTerminated(this, TS_PROCESS_CRASHED);
    } else if (method == "Page.fileChooserOpened") {
        m_fileChooser->OnOpened(params);
    } else if (method == "Page.javascriptDialogOpening") {
        m_dialogs->OnOpening(params);
    }
}

// The client is informed, but its answer has no influence: the request is cancelled in any case.
// An error type outside the table, such as ERR_CERT_REVOKED, is reported as ERR_CERT_INVALID.
void ChromiumBrowser::OnCertificateError(const Json& params)
{
    static const std::map<std::string, cef_errorcode_t> kErrors = {
        { "ERR_CERT_COMMON_NAME_INVALID", ERR_CERT_COMMON_NAME_INVALID },
        { "ERR_CERT_DATE_INVALID", ERR_CERT_DATE_INVALID },
        { "ERR_CERT_AUTHORITY_INVALID", ERR_CERT_AUTHORITY_INVALID },
    };
    auto known = kErrors.find(JsonFields::Text(params, "errorType"));
    if (CefRefPtr<CefRequestHandler> handler = m_client ? m_client->GetRequestHandler() : nullptr)
        handler->OnCertificateError(this, known != kErrors.end() ? known->second : ERR_CERT_INVALID,
            JsonFields::Text(params, "requestURL"), nullptr, nullptr);
    // With the override switched on in Attach, Chromium holds the request until this answer comes;
    // the event id says which one is meant.
    Command("Security.handleCertificateError",
        { { "eventId", JsonFields::Int(params, "eventId") }, { "action", "cancel" } });
}

// Passes a picture to the UI thread with no more than one draw task per waiting frame. If A, B and
// C arrive before that thread gets to run, A posts the task and C is what it draws, so a slow
// window skips pictures instead of falling behind.
void ChromiumBrowser::OnScreencastFrame(ScreencastFrame& frame)
{
    if (!m_frameMailbox.Put(frame))
        return; // the waiting frame's task draws this one instead
    CefRefPtr<ChromiumBrowser> self = this;
    CefPostTask(TID_UI, CefCreateClosureTask([self] { self->DrawWaitingFrame(); }));
}

// The mailbox is emptied first, even if the browser has closed or has no view.
void ChromiumBrowser::DrawWaitingFrame()
{
    if (m_frameMailbox.Take(m_drawnFrame) && !m_closed && m_view)
        m_view->OnScreencastFrame(m_drawnFrame);
}

// Handles a committed document. The frame's address is updated first, because the handlers called
// below may ask the frame for it. Load start is reported for any frame; dialogs, pop-ups, title
// and history concern the main frame alone.
void ChromiumBrowser::OnFrameNavigated(const Json& frameInfo)
{
    std::string id = JsonFields::Text(frameInfo, "id");
    CefRefPtr<ChromiumFrame> frame = EnsureFrame(id, JsonFields::Text(frameInfo, "parentId"));
    if (!frame)
        return;
    // An error page stands for the address that failed, which the frame keeps.
    std::string url = JsonFields::Text(frameInfo, "unreachableUrl");
    // Chromium reports the fragment separately: "page.html" and "#top" are joined to
    // "page.html#top".
    if (url.empty())
        url = JsonFields::Text(frameInfo, "url") + JsonFields::Text(frameInfo, "urlFragment");
    frame->Navigated(url, JsonFields::Text(frameInfo, "name"));
    m_directDocuments.Committed(frame->GetIdentifier(), JsonFields::Text(frameInfo, "loaderId"));
    // The target's own about:blank is no page of the browser's, even when
    // it commits late.
    if (frame->IsMain() && m_placeholderShown) {
        if (url == "about:blank")
            return;
        // The first other address ends the placeholder phase; if the page goes to about:blank
        // later, that is reported like any other document.
        m_placeholderShown = false;
    }
    if (frame->IsMain()) {
        // A page that went elsewhere by itself is restored there.
        std::lock_guard lock(m_mutex);
        // The commit of a string document arrives under the address given to Navigate. Leaving the
        // record alone when the addresses match keeps its text for a later restore.
        if (url != m_restoreUrl) {
            m_restoreUrl = url;
            m_restoreHtml.clear();
            m_restoreIsString = false;
        }
    }
    // A load is the browser's once its document commits; a navigation that
    // was cancelled or failed before that reports none.
    if (m_ready) {
        // OnLoadingState looks for this mark when the frame stops loading, and reports no load end
        // without it.
        m_committedLoads.insert(id);
        if (CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr)
            load->OnLoadStart(this, frame);
    }
    if (!frame->IsMain())
        return;
    m_dialogs->NewDocument();
    m_popups->Close();
    m_fileChooser->Close();
    if (m_view)
        m_view->OnNewDocument();
    if (m_restartView && m_view) {
        m_restartView = false;
        m_view->StartPage();
    }
    if (CefRefPtr<CefDisplayHandler> display = m_client ? m_client->GetDisplayHandler() : nullptr)
        display->OnAddressChange(this, frame, url);
    // Until the document names itself, its URL is its title.
    ReportTitle(url);
    RefreshHistory();
}

// Reports a title only when it differs from the last. A new document is first reported under its
// address; if it then sends an empty title, that becomes the same address again and the client is
// not called twice.
void ChromiumBrowser::ReportTitle(const std::string& title)
{
    std::string shown = title;
    if (shown.empty() && m_mainFrame)
        shown = m_mainFrame->GetURL().ToString();
    if (shown == m_title)
        return;
    m_title = shown;
    if (CefRefPtr<CefDisplayHandler> display = m_client ? m_client->GetDisplayHandler() : nullptr)
        display->OnTitleChange(this, shown);
}

// The answer comes later, and until then, or if the command fails, the flags keep their old
// values. At index 1 of 3 entries both directions are open; at index 2, 2 + 1 is not below 3, so
// there is no way forward.
void ChromiumBrowser::RefreshHistory()
{
    CefRefPtr<ChromiumBrowser> self = this;
    Command("Page.getNavigationHistory", Json::object(), [self](const DevToolsReply& reply) {
        if (!reply.ok)
            return;
        int current = JsonFields::Int(reply.result, "currentIndex");
        size_t count = JsonFields::Array(reply.result, "entries").size();
        std::lock_guard lock(self->m_mutex);
        self->m_canGoBack = current > 0;
        self->m_canGoForward = current + 1 < static_cast<int>(count);
    });
}

// Start and stop of the main frame drive the browser's loading state, whether or not a document
// committed. The load end is stricter, and is reported for any frame whose document did commit.
void ChromiumBrowser::OnLoadingState(const std::string& frameId, bool start)
{
    CefRefPtr<ChromiumFrame> frame = EnsureFrame(frameId, "");
    if (!frame)
        return;
    CefRefPtr<CefLoadHandler> load = m_client ? m_client->GetLoadHandler() : nullptr;
    if (frame->IsMain()) {
        {
            std::lock_guard lock(m_mutex);
            m_loading = start;
        }
        // Called outside the locked block above, since CanGoBack and CanGoForward take the mutex
        // themselves.
        if (load)
            load->OnLoadingStateChange(this, start, CanGoBack(), CanGoForward());
    }
    // Erasing the mark also tests it: a count of zero means that nothing committed, and a second
    // stop for the same document finds the mark gone.
    if (start || !m_committedLoads.erase(frameId))
        return;
    // The browser's history begins with its first page, as if it had been
    // created on it: back never returns to the target's about:blank. Only
    // once that page has loaded is its entry surely the current one.
    if (frame->IsMain() && !m_historyStarted) {
        m_historyStarted = true;
        {
            std::lock_guard lock(m_mutex);
            m_canGoBack = false;
            m_canGoForward = false;
        }
        Command("Page.resetNavigationHistory", Json::object());
        // Overrides any answer still on its way from before the reset.
        RefreshHistory();
    }
    if (load)
        load->OnLoadEnd(this, frame, 200);
}

// Sorts the calls that the renderer script makes through the binding. Those for the browser's own
// features go to the clipboard, view, pop-ups or title; the rest reach the client as process
// messages, as if a CEF renderer had sent them.
void ChromiumBrowser::OnPageCall(CefRefPtr<ChromiumFrame> frame, const std::string& payload)
{
    std::string why;
    std::optional<PageCall> call = PageCall::Decode(payload, why);
    if (!call) {
        // The address is cut to 200 characters, since one that carries its data inline could
        // otherwise fill the log.
        LOG(INFO) << "engine: a page call was dropped (" << why << ") from "
                  << (frame ? frame->GetURL().ToString().substr(0, 200) : std::string("a gone frame"));
        return;
    }
    if (!frame)
        return;
    if (call->Kind() == "clip") {
        m_clipboard->OnPageReport(*call);
        return;
    }
    if (call->Kind() == "cursor" || call->Kind() == "tooltip") {
        if (m_view)
            call->Kind() == "cursor" ? m_view->ShowPointerShape(call->Text("cursor"))
                                     : m_view->ShowTooltip(call->Text("text"));
        return;
    }
    if (call->Kind() == "popup") {
        m_popups->OnPageReport(call->Whole(), frame);
        return;
    }
    if (call->Kind() == "title") {
        // A frame inside the page has a title too, but the browser shows the main document's.
        if (frame->IsMain())
            ReportTitle(call->Text("title"));
        return;
    }
    if (call->Kind() == "caret") {
        if (m_view)
            m_view->OnCaretReport(call->Whole());
        return;
    }
    CefRefPtr<CefProcessMessage> message = call->ToProcessMessage(static_cast<int>(frame->GetIdentifier()));
    if (message && m_client)
        m_client->OnProcessMessageReceived(this, PID_RENDERER, message);
}

// Messages go to the page only, so another target process is refused. True means that the message
// was accepted, not that the page has received it.
bool ChromiumBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message)
{
    if (target_process != PID_RENDERER || !message)
        return false;
    CefRefPtr<ChromiumBrowser> self = this;
    if (CefCurrentlyOn(TID_UI))
        DeliverToPage(message);
    else if (!CefPostTask(TID_UI, CefCreateClosureTask([self, message] { self->DeliverToPage(message); })))
        return false;
    return true;
}

// Runs the renderer script's receiving function with the message's name and arguments. If the
// first argument is an integer, it is read as a frame identifier: 5 selects the frame with
// identifier 5, and the main frame is used if there is none. The identifier stays among the
// arguments.
void ChromiumBrowser::DeliverToPage(CefRefPtr<CefProcessMessage> message)
{
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    CefRefPtr<CefFrame> target = args && args->GetType(0) == VTYPE_INT ? GetFrame(args->GetInt(0)) : nullptr;
    // The cast holds because GetFrame returns objects from m_frames, which are all ChromiumFrame.
    // If the frame is removed between the two lookups the result is null, and Evaluate then falls
    // back to the main document.
    CefRefPtr<ChromiumFrame> frame
        = target ? FrameByDevToolsId(static_cast<ChromiumFrame*>(target.get())->DevToolsId()) : m_mainFrame;
    Evaluate(frame, RendererScript::ReceiveCall(message->GetName().ToString(), ToJson(args)), std::string(), 1);
}

bool ChromiumBrowser::CanGoBack()
{
    std::lock_guard lock(m_mutex);
    return m_canGoBack;
}

bool ChromiumBrowser::CanGoForward()
{
    std::lock_guard lock(m_mutex);
    return m_canGoForward;
}

// Uses the page's own history, which does nothing when there is no earlier entry, so CanGoBack
// need not be asked first.
void ChromiumBrowser::GoBack()
{
    Evaluate(m_mainFrame, "history.back()", std::string(), 1);
}

void ChromiumBrowser::GoForward()
{
    Evaluate(m_mainFrame, "history.forward()", std::string(), 1);
}

bool ChromiumBrowser::IsLoading()
{
    std::lock_guard lock(m_mutex);
    return m_loading;
}

void ChromiumBrowser::Reload()
{
    Command("Page.reload", Json::object());
}

void ChromiumBrowser::ReloadIgnoreCache()
{
    Command("Page.reload", { { "ignoreCache", true } });
}

void ChromiumBrowser::StopLoad()
{
    Command("Page.stopLoading", Json::object());
}

bool ChromiumBrowser::IsSame(CefRefPtr<CefBrowser> that)
{
    return that && that->GetIdentifier() == m_identifier;
}

bool ChromiumBrowser::HasDocument()
{
    std::lock_guard lock(m_mutex);
    return m_mainFrame && !m_mainFrame->GetURL().empty();
}

// Null until the first Attach. The main frame outlasts a lost target, so it is still returned
// while the browser waits for a new one.
CefRefPtr<CefFrame> ChromiumBrowser::GetMainFrame()
{
    std::lock_guard lock(m_mutex);
    return m_mainFrame.get();
}

// The map is keyed by DevTools id, so the CEF identifier has to be searched for. Between
// LoseTarget and Attach the map is empty, and even the main frame is not found.
CefRefPtr<CefFrame> ChromiumBrowser::GetFrame(int64_t identifier)
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, frame] : m_frames)
        if (frame->GetIdentifier() == identifier)
            return frame.get();
    return nullptr;
}

size_t ChromiumBrowser::GetFrameCount()
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

void ChromiumBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers)
{
    std::lock_guard lock(m_mutex);
    identifiers.clear();
    for (auto& [id, frame] : m_frames)
        identifiers.push_back(frame->GetIdentifier());
}

// Starts the close on the UI thread: tell the client, close the developer tools, end any dialog,
// then ask Chromium to close the target. FinishClose does the rest, whichever of the paths below
// reaches it first. Further calls do nothing, because m_closing is already set.
void ChromiumBrowser::CloseBrowser(bool force_close)
{
    (void)force_close; // unload handlers get no say in a headless page
    CefRefPtr<ChromiumBrowser> self = this;
    auto close = [self] {
        if (self->m_closing)
            return;
        self->m_closing = true;
        if (CefRefPtr<CefLifeSpanHandler> lifeSpan
            = self->m_client ? self->m_client->GetLifeSpanHandler() : nullptr)
            lifeSpan->DoClose(self);
        if (self->m_devTools)
            self->m_devTools->CloseBrowser(true);
        // A page held in a dialog has its script stopped first: closed
        // with it, the script would run on in the renderer pages share.
        self->m_dialogs->EndForClose([self](bool crashed) {
            // Read only after the dialogs have ended, as the target may have been lost in the
            // meantime; then there is nothing to wait for.
            if (self->m_targetId.empty()) {
                self->FinishClose();
                return;
            }
            // The session id is empty because this command goes to the browser as a whole, not to
            // the page. A good reply for a live target ends nothing by itself: the detach report
            // or the delayed task below does that.
            ChromiumEngine::Instance().Send(
                "Target.closeTarget", { { "targetId", self->m_targetId } }, {},
                [self, crashed](const DevToolsReply& reply) {
                    // A crashed target reports no detach.
                    if (!reply.ok || crashed)
                        self->FinishClose();
                },
                TID_UI, 3000);
            // A browser that never confirms is closed all the same.
            CefPostDelayedTask(TID_UI, CefCreateClosureTask([self] { self->FinishClose(); }), 3000);
        });
    };
    if (CefCurrentlyOn(TID_UI))
        close();
    else
        CefPostTask(TID_UI, CefCreateClosureTask(close));
}

// The final step of a close, harmless when several paths reach it. The client hears OnBeforeClose
// while the view and the frames still exist; only then are they taken down.
void ChromiumBrowser::FinishClose()
{
    if (m_closed)
        return;
    // Set before the client and the helpers are called, so that events and new frames that turn up
    // meanwhile are turned away.
    m_closed = true;
    m_closing = true;
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = m_client ? m_client->GetLifeSpanHandler() : nullptr)
        lifeSpan->OnBeforeClose(this);
    ChromiumEngine::Instance().Forget(this);
    m_menu.reset();
    m_dialogs->EndForClose({});
    m_popups->Close();
    m_fileChooser->Close();
    m_view.reset();
    std::map<std::string, CefRefPtr<ChromiumFrame>> frames;
    CefRefPtr<ChromiumFrame> main;
    {
        // Queued commands hold the browser, so they are dropped, and m_finished is set under the
        // same lock so that Command cannot add another afterwards.
        std::lock_guard lock(m_mutex);
        frames.swap(m_frames);
        m_beforeAttach.clear();
        m_finished = true;
        main = m_mainFrame;
    }
    for (auto& [id, frame] : frames)
        frame->Detach();
    // Also when a lost engine took the target before a new one came: the
    // main frame is then in no list, and it and the browser hold each other.
    if (main)
        main->Detach();
    m_devTools = nullptr;
}

// Losing the focus sends nothing to the page.
void ChromiumBrowser::SetFocus(bool focus)
{
    if (focus)
        Command("Page.bringToFront", Json::object());
}

CefWindowHandle ChromiumBrowser::GetWindowHandle()
{
    return m_windowHandle;
}

// Opens Chromium's own inspector page, served from the local developer-tools port, in a pop-up
// browser. The arguments are copied into the task, because the caller's references may be gone
// when it runs.
void ChromiumBrowser::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
    const CefBrowserSettings& settings, const CefPoint& inspect_element_at)
{
    (void)inspect_element_at;
    CefRefPtr<ChromiumBrowser> self = this;
    auto show = [self, windowInfo, client, settings] {
        int port = ChromiumEngine::Instance().DevToolsPort();
        if (self->m_devTools || self->m_closing || self->m_targetId.empty() || port == 0)
            return; // the front end needs the developer-tools port
        // The ws part of the address names this target's socket, through which the inspector
        // connects back to the page.
        std::string url = "http://127.0.0.1:" + std::to_string(port)
            + "/devtools/inspector.html?ws=127.0.0.1:" + std::to_string(port) + "/devtools/page/"
            + self->m_targetId;
        // Receives the address of m_devTools so that the new browser can be stored there; the test
        // above then keeps a second inspector from opening.
        ChromiumEngine::Instance().CreatePopupBrowser(windowInfo, client, settings, url, &self->m_devTools);
    };
    if (CefCurrentlyOn(TID_UI))
        show();
    else
        CefPostTask(TID_UI, CefCreateClosureTask(show));
}

// Posted even when called on the UI thread, so the inspector is never closed from within the
// caller's own stack.
void ChromiumBrowser::CloseDevTools()
{
    CefRefPtr<ChromiumBrowser> self = this;
    CefPostTask(TID_UI, CefCreateClosureTask([self] {
        if (self->m_devTools)
            self->m_devTools->CloseBrowser(true);
        self->m_devTools = nullptr;
    }));
}

void ChromiumBrowser::WasResized()
{
}
