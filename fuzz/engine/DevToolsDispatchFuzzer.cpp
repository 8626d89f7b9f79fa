// Any bytes from the browser's pipe, through the code that turns them into
// callbacks: the pipe reader (framing, bounds, the screencast fast road, the
// parse) and then, as the engine routes them, a browser's session events
// (frames, loads, contexts, dialogs, navigations, page calls through the
// binding) and its paused requests. The browser is attached to session "S"
// but has no engine behind it, so what it sends goes nowhere. The first
// byte picks the road: the bytes as they are (NULs cut messages), or the
// bytes as the params of one event whose method the second byte picks.
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/RequestInterceptor.h"

#include <glog/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A client whose handlers take every default: dialogs suppressed, nothing kept.
class QuietClient : public CefClient,
                    public CefLifeSpanHandler,
                    public CefLoadHandler,
                    public CefDisplayHandler,
                    public CefRequestHandler,
                    public CefJSDialogHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t, const CefString&,
        const CefString&, CefRefPtr<CefJSDialogCallback>, bool& suppress_message) override
    {
        suppress_message = true;
        return false;
    }

private:
    IMPLEMENT_REFCOUNTING(QuietClient);
};

const char* const kMethods[] = {
    "Page.frameAttached",
    "Page.frameNavigated",
    "Page.navigatedWithinDocument",
    "Page.frameDetached",
    "Page.frameStartedLoading",
    "Page.frameStoppedLoading",
    "Runtime.executionContextCreated",
    "Runtime.executionContextDestroyed",
    "Runtime.executionContextsCleared",
    "Runtime.bindingCalled",
    "Page.frameRequestedNavigation",
    "Page.windowOpen",
    "Page.screencastFrame",
    "Inspector.targetCrashed",
    "Page.javascriptDialogOpening",
    "Page.fileChooserOpened",
    "Security.certificateError",
    "Fetch.requestPaused",
    "Fetch.authRequired",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CefRefPtr<QuietClient> client = [] {
        FLAGS_minloglevel = google::GLOG_ERROR; // one line per dropped call
        unsetenv("DISPLAY"); // no window may reach a real display
        return new QuietClient();
    }();
    if (size < 2)
        return 0;
    CefRefPtr<ChromiumBrowser> browser = new ChromiumBrowser(1, client, CefWindowInfo(), CefBrowserSettings(), false);
    browser->Attach("S", "T", std::string());
    DevToolsClient reader(
        [&](const std::string& sessionId, const std::string& method, Json params) {
            if (sessionId != "S")
                return;
            if (method == "Fetch.requestPaused")
                RequestInterceptor::OnRequestPaused(browser, params);
            else
                browser->OnEvent(method, params);
        },
        {}, [&](ScreencastFrame& frame) { browser->OnScreencastFrame(frame); });
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const size_t length = size - 2;
    if (data[0] & 1) {
        reader.Receive(bytes, length);
        reader.Receive("", 1);
    } else {
        // The bytes as the params of one event; a bindingCalled gets the
        // binding's own name so its payload reaches the page-call decoder.
        std::string method = kMethods[data[1] % std::size(kMethods)];
        std::string text = R"({"method":")" + method + R"(","params":)" + std::string(bytes, length)
            + R"(,"sessionId":"S"})";
        if (method == "Runtime.bindingCalled") {
            Json params = { { "name", RendererScript::BindingName() }, { "executionContextId", 1 },
                { "payload", std::string(bytes, length) } };
            text = Json({ { "method", method }, { "params", params }, { "sessionId", "S" } })
                       .dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        reader.Receive(text.data(), text.size());
        reader.Receive("", 1);
    }
    browser->FinishClose();
    return 0;
}
