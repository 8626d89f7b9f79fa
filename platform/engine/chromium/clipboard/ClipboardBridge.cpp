#include "platform/engine/chromium/clipboard/ClipboardBridge.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/ClosureTask.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/ChromiumEngine.h"
#include "platform/engine/chromium/devtools/PageCall.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/clipboard/ClipboardScript.h"
#include "platform/window/ClipboardServer.h"
#include "platform/window/SelectionReader.h"

#include <glog/logging.h>

#include <thread>

namespace {

// DevTools modifier bits.
constexpr int kAlt = 1, kCtrl = 2, kMeta = 4, kShift = 8;
constexpr int kVkV = 0x56, kVkInsert = 0x2D;
// The fill is a short script; a page that cannot run it (a dialog is open,
// the renderer hangs) must not hold the input for long.
constexpr int kFillTimeoutMs = 1000;
// Answered once the page's timers set before it have run (the copy report's
// fallback is one), and after every page call made before it: they share
// the session's road.
constexpr const char* kSettleScript = "new Promise((done) => setTimeout(done, 0))";

bool IsKeyDown(const Json& params)
{
    std::string type = params.value("type", "");
    return type == "keyDown" || type == "rawKeyDown";
}

// The paste keys of a Linux desktop browser.
bool IsPasteKey(const Json& params)
{
    // The key's release is no paste, so it starts no second read.
    if (!IsKeyDown(params))
        return false;
    int modifiers = params.value("modifiers", 0);
    int key = params.value("windowsVirtualKeyCode", 0);
    if (modifiers & (kAlt | kMeta))
        return false;
    // Shift is not looked at for V, so modifiers 2 and 10 (Ctrl with Shift) both paste. Insert
    // needs Shift alone: with Ctrl added, 10 is not 8 and the key passes as plain input.
    return (key == kVkV && (modifiers & kCtrl)) || (key == kVkInsert && modifiers == kShift);
}

bool IsMiddle(const Json& params, const char* type)
{
    return params.value("type", "") == type && params.value("button", "") == "middle";
}

} // namespace

ClipboardBridge::ClipboardBridge(ChromiumBrowser& browser)
    : m_browser(browser)
{
}

void ClipboardBridge::Route(
    const std::string& method, Json params, DevToolsClient::ReplyCallback callback, CefThreadId replyThread)
{
    // Even a command that can go at once passes through the queue, so there is one order for all
    // input.
    m_held.push_back({ method, std::move(params), std::move(callback), replyThread });
    if (!m_waiting)
        SendHeld();
}

std::optional<winx::XSelection> ClipboardBridge::PasteOf(const Held& command)
{
    if (command.method == "Input.dispatchKeyEvent" && IsPasteKey(command.params))
        return winx::XSelection::Clipboard;
    if (command.method == "Input.dispatchMouseEvent" && IsMiddle(command.params, "mousePressed"))
        return winx::XSelection::Primary;
    return std::nullopt;
}

void ClipboardBridge::SendHeld()
{
    while (!m_held.empty()) {
        if (std::optional<winx::XSelection> paste = PasteOf(m_held.front())) {
            // The paste stays first in line until the desktop's text is in place.
            m_waiting = true;
            if (m_inputOut == 0) {
                Settle(*paste);
                return;
            }
            m_pasteAfterInput = paste;
            CefRefPtr<ChromiumBrowser> browser = &m_browser;
            CefPostDelayedTask(TID_UI, CefCreateClosureTask([browser, wait = ++m_inputWaits] {
                browser->Clipboard().StopWaitingForInput(wait);
            }),
                kInputWaitMs);
            return;
        }
        Send(std::move(m_held.front()));
        m_held.pop_front();
    }
}

void ClipboardBridge::InputAnswered()
{
    if (m_inputOut > 0)
        --m_inputOut;
    if (m_inputOut == 0)
        StopWaitingForInput(m_inputWaits);
}

void ClipboardBridge::StopWaitingForInput(uint64_t wait)
{
    if (!m_pasteAfterInput || wait != m_inputWaits)
        return;
    const winx::XSelection which = *m_pasteAfterInput;
    m_pasteAfterInput.reset();
    // Input still unanswered now (a page that never answers it) no longer counts.
    m_inputOut = 0;
    Settle(which);
}

void ClipboardBridge::Settle(winx::XSelection which)
{
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    ChromiumEngine::Instance().Send(
        "Runtime.evaluate", { { "expression", kSettleScript }, { "awaitPromise", true } },
        m_browser.SessionId(),
        [browser, which](const DevToolsReply&) { browser->Clipboard().StartRead(which); }, TID_UI,
        kFillTimeoutMs);
}

void ClipboardBridge::StartRead(winx::XSelection which)
{
    // The detached thread is never joined, so this reference keeps the browser alive until the
    // read has finished and its task has run.
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    std::thread([browser, which] {
        std::optional<std::string> text = winx::ReadSelectionText(which, kReadTimeout);
        // Only the selection read happens off the UI thread; the queue is touched again only in
        // this task.
        CefPostTask(TID_UI, CefCreateClosureTask([browser, which, text] { browser->Clipboard().OnRead(which, text); }));
    }).detach();
}

void ClipboardBridge::OnRead(winx::XSelection which, std::optional<std::string> text)
{
    // With nothing on the desktop's selection the paste pastes nothing,
    // not an older text of the engine's.
    const char* name = which == winx::XSelection::Clipboard ? ClipboardScript::kFillName : ClipboardScript::kPrimaryName;
    std::string code = RendererScript::ReceiveCall(name, Json::array({ text.value_or(std::string()) }));
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    // The reply is not examined: a fill that failed in the page still runs Flush, as otherwise the
    // held input would stay stuck.
    ChromiumEngine::Instance().Send(
        "Runtime.evaluate", { { "expression", code } }, m_browser.SessionId(),
        [browser](const DevToolsReply&) { browser->Clipboard().Flush(); }, TID_UI, kFillTimeoutMs);
}

void ClipboardBridge::Flush()
{
    // The paste that waited goes first, then what came after it.
    m_waiting = false;
    // The paste is sent directly, because SendHeld would recognise it as a paste and start its
    // read again. With Ctrl+V, a, Ctrl+V held, the first paste and the a go out now, and the
    // second paste starts a read of its own.
    if (!m_held.empty()) {
        Send(std::move(m_held.front()));
        m_held.pop_front();
    }
    SendHeld();
}

void ClipboardBridge::Send(Held command)
{
    ++m_inputOut;
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    DevToolsClient::ReplyCallback answered = [browser, callback = std::move(command.callback),
                                                 thread = command.replyThread](const DevToolsReply& reply) {
        browser->Clipboard().InputAnswered();
        if (!callback)
            return;
        if (thread == TID_UI)
            callback(reply);
        else
            CefPostTask(thread, CefCreateClosureTask([callback, reply] { callback(reply); }));
    };
    ChromiumEngine::Instance().Send(
        command.method, std::move(command.params), m_browser.SessionId(), std::move(answered), TID_UI);
}

void ClipboardBridge::OnPageReport(const PageCall& call)
{
    const std::string& selection = call.Text("sel");
    // The page supplies this value, so anything but the two known names is dropped before it can
    // choose a selection.
    if (selection != "clipboard" && selection != "primary") {
        LOG(INFO) << "clipboard: page report of the wrong shape dropped";
        return;
    }
    winx::SelectionText content { call.Text("text"), call.Text("html") };
    winx::XSelection which = selection == "clipboard" ? winx::XSelection::Clipboard : winx::XSelection::Primary;
    if (!winx::ClipboardServer::Instance().Publish(which, std::move(content)))
        LOG(WARNING) << "clipboard: the desktop selection could not be taken";
}
