/*
 * Follows a main browser and its popups from creation to close and turns engine events into window
 * notifications. OnAfterCreated takes the first browser as the main one and sets up the message
 * router; OnBeforeClose releases the main browser and, with the last browser, the router. Page
 * messages pass through the router first and then through the program's own decoder. Custom-scheme
 * URLs go to the window, web popups to the desktop browser, and resource requests to the manager
 * that holds the in-memory page provider.
 */
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"

#include "CefViewBrowserApp/CustomScheme.h"
#include "CefViewBrowserApp/DesktopUrlOpener.h"
#include "CefViewBrowserApp/LocalPageOrigin.h"
#include "CefViewBrowserApp/PageWrapper.h"
#include "CefViewBrowserApp/RequestDumpResourceProvider.h"
#include "common/AutoLock.h"
#include "platform/engine/CefTask.h"
#include "shell/ProcessSettings.h"

#include <glog/logging.h>

#include <cstdio>

namespace {

// These names are a contract with the renderer side: changing one here alone would cut off the
// page calls that use it.
constexpr char kQueryFunction[] = "QCefQuery";
constexpr char kQueryCancelFunction[] = "QCefQueryCancel";
constexpr char kInvokeMethodMessage[] = "QCefClient#InvokeMethodNotify";
constexpr char kInvokeMethodTag[] = "invokeMethod";
constexpr char kCallFuncMessage[] = "javascript_callfunc";

// Runs task on the engine thread; false when that thread does not run.
bool PostTo(CefThreadId thread, std::function<void()> task)
{
    return CefPostTask(thread, CefCreateClosureTask(std::move(task)));
}

bool IsWebUrl(const std::string& strUrl)
{
    const size_t colon = strUrl.find(':');
    if (colon == std::string::npos)
        return false;
    std::string strScheme = strUrl.substr(0, colon);
    for (char& c : strScheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return strScheme == "http" || strScheme == "https";
}

// A page-call argument as text; false for the types that give no argument.
bool ArgumentText(CefRefPtr<CefListValue> args, size_t index, std::u16string& text)
{
    // The longest text is "%f" of the largest negative double: a sign, 309 digits, the point, six
    // decimals and the terminator make 318 characters, so 512 is enough.
    char buffer[512];
    // For example true becomes "1", 7 becomes "7" and 1.5 becomes "1.500000". Null gives an empty
    // text that keeps its place in the argument list; types such as lists give nothing, so later
    // arguments move up.
    switch (args->GetType(index)) {
    case VTYPE_NULL:
        text.clear();
        return true;
    case VTYPE_BOOL:
        text = args->GetBool(index) ? u"1" : u"0";
        return true;
    case VTYPE_INT:
        std::snprintf(buffer, sizeof(buffer), "%d", args->GetInt(index));
        text = CefString(buffer).ToString16();
        return true;
    case VTYPE_DOUBLE:
        std::snprintf(buffer, sizeof(buffer), "%f", args->GetDouble(index));
        text = CefString(buffer).ToString16();
        return true;
    case VTYPE_STRING:
        text = args->GetString(index).ToString16();
        return true;
    default:
        return false;
    }
}

} // namespace

QCefViewBrowserHandler::QCefViewBrowserHandler(CCefWindow* pWindow)
    : m_pCefWindow(pWindow)
    , m_pQueryHandler(new QCefQueryHandler())
    , m_ResourceManager(new CefResourceManager())
    , m_pDumpProvider(new RequestDumpResourceProvider(LocalPageOrigin()))
{
    CefRefPtr<CefResourceManager> manager = m_ResourceManager;
    RequestDumpResourceProvider* pProvider = m_pDumpProvider;
    // The lambda holds a reference to the manager, which keeps it alive until a posted task has
    // run. PostTo receives a copy, so the lambda can still be called directly when posting fails.
    auto addProvider = [manager, pProvider] { manager->AddProvider(pProvider, 0, std::string()); };
    // Without a running IO thread there is nothing to race with: add it here.
    if (CefCurrentlyOn(TID_IO) || !PostTo(TID_IO, addProvider))
        addProvider();
}

QCefViewBrowserHandler::~QCefViewBrowserHandler()
{
    // The router keeps a plain pointer to the query handler.
    if (m_MessageRouter && m_pQueryHandler)
        m_MessageRouter->RemoveHandler(m_pQueryHandler.get());
}

CefRefPtr<CefBrowser> QCefViewBrowserHandler::GetMainBrowser()
{
    CAutoLock lock(&m_lock);
    return m_MainBrowser;
}

int QCefViewBrowserHandler::GetMainBrowserId()
{
    CAutoLock lock(&m_lock);
    return m_nBrowserId;
}

std::string QCefViewBrowserHandler::GetPageTitle()
{
    CAutoLock lock(&m_lock);
    return m_strTitle;
}

void QCefViewBrowserHandler::SetCefWindow(CCefWindow* pWindow)
{
    CAutoLock lock(&m_lock);
    m_pCefWindow = pWindow;
}

template<class Notify> void QCefViewBrowserHandler::NotifyWindow(Notify notify)
{
    // The lock stays held while notify runs, so a SetCefWindow call on another thread waits until
    // a running notification has finished.
    CAutoLock lock(&m_lock);
    if (m_pCefWindow)
        notify(*m_pCefWindow);
}

void QCefViewBrowserHandler::HandOverSchemeUrl(const std::string& strUrl)
{
    NotifyWindow([&](CCefWindow& window) { window.BrowHandler_SchemeUrl(strUrl); });
}

void QCefViewBrowserHandler::CloseAllBrowsers(bool force_close)
{
    LOG(INFO) << "CloseAllBrowsers.force_close=" << (force_close ? 1 : 0);
    // Done on the calling thread before any posting, so the detachment does not depend on the
    // engine UI thread. The posted second pass merely sets null again.
    SetCefWindow(nullptr);
    if (!CefCurrentlyOn(TID_UI)) {
        // The task owns a reference, so the handler cannot be destroyed before the task has run.
        CefRefPtr<QCefViewBrowserHandler> self = this;
        PostTo(TID_UI, [self, force_close] { self->CloseAllBrowsers(force_close); });
        return;
    }
    CloseAllPopupBrowsers(force_close);
    // With force_close false, a page's beforeunload handler may still keep its browser open.
    if (CefRefPtr<CefBrowser> browser = GetMainBrowser())
        browser->GetHost()->CloseBrowser(force_close);
}

void QCefViewBrowserHandler::CloseAllPopupBrowsers(bool force_close)
{
    if (!CefCurrentlyOn(TID_UI)) {
        CefRefPtr<QCefViewBrowserHandler> self = this;
        PostTo(TID_UI, [self, force_close] { self->CloseAllPopupBrowsers(force_close); });
        return;
    }
    // A copy: closing may reach OnBeforeClose, which edits the list.
    const std::list<CefRefPtr<CefBrowser>> popups = m_PopupBrowsers;
    for (const CefRefPtr<CefBrowser>& popup : popups)
        popup->GetHost()->CloseBrowser(force_close);
}

void QCefViewBrowserHandler::SetHtml(const std::string& html, bool bCompleted)
{
    if (bCompleted) {
        CefRefPtr<CefBrowser> browser = GetMainBrowser();
        if (!browser)
            return;
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
            frame->LoadString(BuildPage(html, DIRECT_LOAD_SEPARATOR_TABS), LocalPageOrigin());
        return;
    }
    if (!m_pDumpProvider)
        return;
    // The text must be stored before the navigation starts, because the request for
    // LocalPageOrigin is answered from it. Without a main browser the text is still kept here,
    // whereas the direct branch above drops it.
    m_pDumpProvider->SetPageContent(html);
    if (CefRefPtr<CefBrowser> browser = GetMainBrowser()) {
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
            frame->LoadURL(LocalPageOrigin());
    }
}

bool QCefViewBrowserHandler::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
{
    // The router goes first and takes only its own query messages; whatever it declines is offered
    // to the decoder.
    if (m_MessageRouter && m_MessageRouter->OnProcessMessageReceived(browser, source_process, message))
        return true;
    return DispatchRendererMessage(browser, source_process, message);
}

bool QCefViewBrowserHandler::DispatchRendererMessage(
    CefRefPtr<CefBrowser> browser, CefProcessId, CefRefPtr<CefProcessMessage> message)
{
    // Held for the whole decoding, so the window pointer tested here is still valid when the two
    // helpers use it without a check of their own.
    CAutoLock lock(&m_lock);
    if (!m_pCefWindow || !message)
        return false;
    const CefString name = message->GetName();
    if (name == CefString(kInvokeMethodMessage))
        return DispatchInvokeMethod(browser, message->GetArgumentList());
    if (name == CefString(kCallFuncMessage))
        DispatchCallFunc(message->GetArgumentList());
    return false;
}

bool QCefViewBrowserHandler::DispatchInvokeMethod(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args)
{
    // Expected layout: an integer frame id, the tag, an optional name, then the arguments. The
    // list [5, "invokeMethod", "open", 7, true] reaches the window as frame 5, name "open" and
    // arguments "7" and "1".
    if (!args || args->GetSize() < 2 || args->GetType(0) != VTYPE_INT || args->GetType(1) != VTYPE_STRING
        || args->GetString(1) != CefString(kInvokeMethodTag))
        return false;
    const int nBrowserId = browser ? browser->GetIdentifier() : 0;
    const int nFrameId = args->GetInt(0);
    std::u16string strName;
    size_t first = 2;
    // When the third item is not a string the name stays empty and that item is already the first
    // argument: [5, "invokeMethod", 7] gives the single argument "7".
    if (args->GetSize() > 2 && args->GetType(2) == VTYPE_STRING) {
        strName = args->GetString(2).ToString16();
        first = 3;
    }
    std::vector<std::u16string> arguments;
    std::u16string text;
    for (size_t i = first; i < args->GetSize(); ++i) {
        if (ArgumentText(args, i, text))
            arguments.push_back(text);
    }
    m_pCefWindow->BrowHandler_ScriptCall(nBrowserId, nFrameId, strName, arguments);
    return true;
}

// Takes strings only and skips other types instead of converting them as DispatchInvokeMethod
// does: ["run", "a", 3, "b"] gives the name "run" with "a" and "b". An absent or empty list still
// calls the window, with an empty name. The caller must hold m_lock and have checked the window.
void QCefViewBrowserHandler::DispatchCallFunc(CefRefPtr<CefListValue> args)
{
    std::u16string strName;
    std::vector<std::u16string> arguments;
    if (args && args->GetSize() > 0) {
        if (args->GetType(0) == VTYPE_STRING)
            strName = args->GetString(0).ToString16();
        for (size_t i = 1; i < args->GetSize(); ++i) {
            if (args->GetType(i) == VTYPE_STRING)
                arguments.push_back(args->GetString(i).ToString16());
        }
    }
    m_pCefWindow->BrowHandler_ScriptCall(0, 0, strName, arguments);
}

void QCefViewBrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
    CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel> model)
{
    // Removes the engine's default items; for users who are not internal staff the menu stays
    // empty, and the engine then shows none.
    model->Clear();
    if (GetProcessSettings().bInternalStaff)
        model->AddItem(DEVTOOLS_COMMAND_ID, DEVTOOLS_MENU_LABEL);
}

bool QCefViewBrowserHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
    CefRefPtr<CefContextMenuParams>, int command_id, uint32_t)
{
    if (command_id != DEVTOOLS_COMMAND_ID)
        return false;
    CefWindowInfo windowInfo;
    windowInfo.SetAsPopup(0, DEVTOOLS_WINDOW_TITLE);
    // Passing this handler as the client makes the tools window one of its own browsers, so its
    // creation and closing are reported here and it enters the browser count.
    browser->GetHost()->ShowDevTools(windowInfo, this, CefBrowserSettings(), CefPoint { 0, 0 });
    return true;
}

void QCefViewBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title)
{
    CAutoLock lock(&m_lock);
    // Popups report titles here too, and theirs must not replace the title of the main page.
    if (browser->GetIdentifier() == m_nBrowserId)
        m_strTitle = title.ToString();
}

bool QCefViewBrowserHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, uint32_t)
{
    return true;
}

bool QCefViewBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
    const CefString& target_url, const CefString&, cef_window_open_disposition_t target_disposition, bool,
    const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*)
{
    // Dispositions outside the range from new foreground tab to new window, such as the current
    // tab, load the target in the requesting frame. The result is true on either path, which stops
    // the engine from creating a popup.
    if (target_disposition < WOD_NEW_FOREGROUND_TAB || target_disposition > WOD_NEW_WINDOW) {
        if (frame)
            frame->LoadURL(target_url);
        return true;
    }
    const std::string strUrl = target_url.ToString();
    // Allow records an opening when it agrees, so it must be asked once and only for web URLs; a
    // web URL that reaches the last branch was refused. URLs of other schemes are dropped without
    // a log entry.
    if (IsCustomSchemeUrl(strUrl))
        HandOverSchemeUrl(strUrl);
    else if (IsWebUrl(strUrl) && m_desktopOpenings.Allow())
        OpenWithDesktopHandler(strUrl);
    else if (IsWebUrl(strUrl))
        LOG(INFO) << "xdg-open refused, more than " << COpeningRateLimit::kMaxOpenings
                  << " openings a second: url=" << strUrl;
    return true;
}

void QCefViewBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    // Created with the first browser and shared by the later ones. The renderer-side router must
    // be configured with the same two function names.
    if (!m_MessageRouter) {
        CefMessageRouterConfig config;
        config.js_query_function = kQueryFunction;
        config.js_cancel_function = kQueryCancelFunction;
        m_MessageRouter = CefMessageRouterBrowserSide::Create(config);
        if (m_pQueryHandler)
            m_MessageRouter->AddHandler(m_pQueryHandler.get(), false);
    }
    {
        CAutoLock lock(&m_lock);
        if (!m_MainBrowser) {
            // Browser and id are both set before the notification, so the window can already ask
            // for them from inside its callback.
            m_MainBrowser = browser;
            m_nBrowserId = browser->GetIdentifier();
            if (m_pCefWindow)
                m_pCefWindow->BrowHandler_AfterCreate();
        } else if (browser->IsPopup()) {
            m_PopupBrowsers.push_back(browser);
            // Posted instead of called directly, so that the focus moves only after this callback
            // has returned and released the lock.
            PostTo(TID_UI, [browser] { browser->GetHost()->SetFocus(true); });
        }
    }
    // A browser that is neither the main one nor a popup counts as well, because OnBeforeClose
    // subtracts one for whichever browser closes.
    ++m_nBrowserCount;
}

void QCefViewBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    LOG(INFO) << "OnBeforeClose.";
    if (m_MessageRouter)
        m_MessageRouter->OnBeforeClose(browser);
    if (browser->GetIdentifier() == GetMainBrowserId()) {
        // Popups do not outlive the main browser, so they are forced to close. This runs before
        // the lock is taken, so m_lock is not held here while the engine closes them.
        CloseAllPopupBrowsers(true);
        CAutoLock lock(&m_lock);
        m_MainBrowser = nullptr;
    } else if (browser->IsPopup()) {
        for (auto it = m_PopupBrowsers.begin(); it != m_PopupBrowsers.end(); ++it) {
            // IsSame compares the browsers themselves, not the addresses of the wrapper objects.
            if ((*it)->IsSame(browser)) {
                m_PopupBrowsers.erase(it);
                break;
            }
        }
    }
    // The last browser is gone. The query handler is unregistered while both objects still exist,
    // and only then are the two references dropped.
    if (--m_nBrowserCount == 0) {
        if (m_MessageRouter && m_pQueryHandler)
            m_MessageRouter->RemoveHandler(m_pQueryHandler.get());
        m_pQueryHandler = nullptr;
        m_MessageRouter = nullptr;
    }
    LOG(INFO) << "OnBeforeClose.over";
}

void QCefViewBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)
{
    NotifyWindow([](CCefWindow& window) { window.BrowHandler_LoadStart(); });
}

void QCefViewBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int)
{
    NotifyWindow([&](CCefWindow& window) { window.BrowHandler_LoadEnd(frame); });
}

bool QCefViewBrowserHandler::OnBeforeBrowse(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, bool)
{
    const std::string strUrl = request->GetURL().ToString();
    if (IsCustomSchemeUrl(strUrl)) {
        // Returning true afterwards cancels the navigation. The router hears only of navigations
        // that go ahead, because it cancels the pending queries of the page being left.
        HandOverSchemeUrl(strUrl);
        return true;
    }
    if (m_MessageRouter)
        m_MessageRouter->OnBeforeBrowse(browser, frame);
    return false;
}

bool QCefViewBrowserHandler::OnOpenURLFromTab(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&, cef_window_open_disposition_t, bool)
{
    // True cancels the navigation, so a middle-click or Ctrl-click that the engine reports here
    // opens nothing.
    return true;
}

cef_return_value_t QCefViewBrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback)
{
    // This and GetResourceHandler must use the same manager: it looks for a provider here and
    // later hands out the handler it found for that request.
    return m_ResourceManager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> QCefViewBrowserHandler::GetResourceHandler(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request)
{
    return m_ResourceManager->GetResourceHandler(browser, frame, request);
}

bool QCefViewBrowserHandler::OnQuotaRequest(
    CefRefPtr<CefBrowser>, const CefString&, int64_t, CefRefPtr<CefRequestCallback>)
{
    return true;
}

void QCefViewBrowserHandler::OnRenderProcessTerminated(
    CefRefPtr<CefBrowser> browser, cef_termination_status_t)
{
    if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
        frame->LoadURL(frame->GetURL());
    // Lets the router discard the queries that were still pending for the dead renderer.
    if (m_MessageRouter)
        m_MessageRouter->OnRenderProcessTerminated(browser);
}
