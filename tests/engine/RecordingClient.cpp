/*
 * Turns browser callbacks into lines of text and lets a test wait for the line it expects.
 * Callbacks and the waiting test run on different threads, so the lines and the browser are
 * guarded by m_mutex, and each new line wakes the waiters through m_cv. Lines stay once recorded,
 * so a wait also succeeds on one that came before it began. An optional router and resource
 * handler get their share of the events, and a few settings choose what some callbacks answer.
 */
#include "RecordingClient.h"

#include <algorithm>
#include <cstdio>

namespace {

// Joins the values with commas, each behind a letter for its type: true, 7 and "ap" become
// b:1,i:7,s:ap. Strings are not escaped, so a comma inside one looks like a separator. A null list
// gives an empty text.
std::string Describe(CefRefPtr<CefListValue> list)
{
    std::string out;
    for (size_t i = 0; list && i < list->GetSize(); ++i) {
        if (i)
            out += ",";
        switch (list->GetType(i)) {
        case VTYPE_NULL:
            out += "n";
            break;
        case VTYPE_BOOL:
            out += std::string("b:") + (list->GetBool(i) ? "1" : "0");
            break;
        case VTYPE_INT:
            out += "i:" + std::to_string(list->GetInt(i));
            break;
        case VTYPE_DOUBLE: {
            char text[32];
            // %g keeps six significant digits, so 0.1234567 is written as d:0.123457.
            std::snprintf(text, sizeof text, "%g", list->GetDouble(i));
            out += std::string("d:") + text;
            break;
        }
        case VTYPE_STRING:
            out += "s:" + list->GetString(i).ToString();
            break;
        default:
            // Other types, such as nested lists, show only their type number and not their
            // content.
            out += "?" + std::to_string(list->GetType(i));
        }
    }
    return out;
}

const char* Thread()
{
    return CefCurrentlyOn(TID_UI) ? "ui" : CefCurrentlyOn(TID_IO) ? "io" : "other";
}

} // namespace

RecordingClient::RecordingClient() = default;
RecordingClient::~RecordingClient() = default;

// Takes m_mutex itself, so a caller must have released it, as OnAfterCreated does with its inner
// block. The waiters are woken after the unlock and can take the mutex at once.
void RecordingClient::Record(const std::string& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    m_cv.notify_all();
}

// Looks through the lines from the start, at first and on each wake-up. match runs with m_mutex
// held, so it must not call methods that lock it, such as Count or Lines.
bool RecordingClient::WaitFor(const std::function<bool(const std::string&)>& match, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& line : m_lines)
            if (match(line))
                return true;
        return false;
    });
}

bool RecordingClient::WaitForLine(const std::string& line, int timeoutMs)
{
    return WaitFor([&](const std::string& l) { return l == line; }, timeoutMs);
}

bool RecordingClient::WaitForPrefix(const std::string& prefix, int timeoutMs)
{
    // rfind from position 0 can match only at the start of the line, so this is a test for a
    // prefix.
    return WaitFor([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, timeoutMs);
}

bool RecordingClient::WaitForText(const std::string& text, int timeoutMs)
{
    return WaitFor([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeoutMs);
}

// Waits until at least count lines equal the whole given line. It serves for events that repeat,
// where the other waits would be content with the first.
bool RecordingClient::WaitForCount(const std::string& line, int count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return std::count(m_lines.begin(), m_lines.end(), line) >= count; });
}

int RecordingClient::Count(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const std::string& l : m_lines)
        n += l == line;
    return n;
}

std::vector<std::string> RecordingClient::Lines()
{
    // The lock covers the making of the copy, so a caller can loop over the result while callbacks
    // go on adding lines.
    std::lock_guard lock(m_mutex);
    return m_lines;
}

// Null until the first browser is created and again after that one closes, so callers that may run
// outside this span check it. The returned reference keeps the browser object alive after the lock
// is gone.
CefRefPtr<CefBrowser> RecordingClient::Browser()
{
    std::lock_guard lock(m_mutex);
    return m_browser;
}

bool RecordingClient::OnProcessMessageReceived(
    CefRefPtr<CefBrowser> browser, CefProcessId source_process, CefRefPtr<CefProcessMessage> message)
{
    // A message the router takes leaves no line; only the others are recorded.
    if (router && router->OnProcessMessageReceived(browser, source_process, message))
        return true;
    Record("message " + message->GetName().ToString() + " [" + Describe(message->GetArgumentList()) + "] on "
        + Thread());
    return false;
}

bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
    const CefString&, cef_window_open_disposition_t target_disposition, bool user_gesture,
    const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*)
{
    Record("popup " + target_url.ToString() + " disposition " + std::to_string(target_disposition)
        + " gesture " + std::to_string(user_gesture) + " on " + Thread());
    // True keeps the pop-up from opening. The attempt is recorded either way.
    return refusePopups;
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first browser is kept, so a pop-up created later does not replace the one the
        // tests drive.
        if (!m_browser)
            m_browser = browser;
    }
    // Recorded after m_browser is set, so a test that has seen this line can call Browser()
    // straight away.
    Record(std::string("after-created") + (browser->IsPopup() ? " popup" : "") + " on " + Thread());
    if (!loadWhenCreated.empty() && !browser->IsPopup())
        browser->GetMainFrame()->LoadURL(loadWhenCreated);
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    Record(std::string("before-close") + (browser->IsPopup() ? " popup" : "") + " on " + Thread());
    std::lock_guard lock(m_mutex);
    // The closing of a pop-up or another browser leaves the kept one in place.
    if (m_browser && m_browser->IsSame(browser))
        m_browser = nullptr;
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame)
{
    Record(std::string("load-start ") + (frame->IsMain() ? "main" : "sub") + " on " + Thread());
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int)
{
    // The URL comes last and no thread follows it, so a test can compare the whole line knowing
    // only the address.
    Record(std::string("load-end ") + (frame->IsMain() ? "main " : "sub ") + frame->GetURL().ToString());
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title)
{
    Record("title " + title.ToString());
}

bool RecordingClient::OnBeforeBrowse(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, bool)
{
    std::string url = request->GetURL().ToString();
    // A navigation without a frame is recorded as "sub".
    Record(std::string("before-browse ") + (frame && frame->IsMain() ? "main " : "sub ") + url + " on "
        + Thread());
    if (router && frame)
        router->OnBeforeBrowse(frame->GetBrowser(), frame);
    // A URL that starts with one of these prefixes is cancelled by the true. It has been recorded
    // by then, and the router told, so a cancelled navigation still shows in the lines.
    for (const std::string& prefix : cancelPrefixes)
        if (url.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool RecordingClient::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
    const CefString& target_url, cef_window_open_disposition_t target_disposition, bool)
{
    Record("open-from-tab " + target_url.ToString() + " disposition " + std::to_string(target_disposition));
    // True stops the browser from following the link itself; the line is all that comes of it.
    return true;
}

cef_return_value_t RecordingClient::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback)
{
    return resources ? resources->OnBeforeResourceLoad(browser, frame, request, callback) : RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> RecordingClient::GetResourceHandler(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request)
{
    // Leaves a line only when the call comes on the wrong thread, so a test can check that there
    // is none.
    if (!CefCurrentlyOn(TID_IO))
        Record("resource request off the IO thread");
    // Null leaves the request to the browser's normal loading.
    return resources ? resources->GetResourceHandler(browser, frame, request) : nullptr;
}

void RecordingClient::OnRenderProcessTerminated(
    CefRefPtr<CefBrowser> browser, cef_termination_status_t status)
{
    Record("terminated " + std::to_string(status) + " on " + Thread());
    // The router hears of the lost process before the reload below starts a new page.
    if (router)
        router->OnRenderProcessTerminated(browser);
    if (reloadAfterCrash) {
        CefRefPtr<CefFrame> main = browser->GetMainFrame();
        main->LoadURL(main->GetURL());
    }
}

bool RecordingClient::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t cert_error,
    const CefString& request_url, CefRefPtr<CefSSLInfo>, CefRefPtr<CefRequestCallback> callback)
{
    Record("certificate-error " + std::to_string(cert_error) + " " + request_url.ToString()
        + (callback ? " with callback" : "") + " on " + Thread());
    // Saying yes must not let the page in.
    return true;
}

void RecordingClient::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
    CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model)
{
    Record(
        "context-menu at " + std::to_string(params->GetXCoord()) + "," + std::to_string(params->GetYCoord()));
    // The default entries go, and an empty model shows no menu at all. With menuItems there is one
    // entry, whose MENU_ID_USER_FIRST comes back as command_id in OnContextMenuCommand.
    model->Clear();
    if (menuItems)
        model->AddItem(MENU_ID_USER_FIRST, "&Debug");
}

bool RecordingClient::OnContextMenuCommand(
    CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int command_id, uint32_t)
{
    Record("menu-command " + std::to_string(command_id));
    return true;
}

bool RecordingClient::OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle, bool*)
{
    // The Num Lock and Caps Lock bits are masked out, so the expected text does not depend on the
    // state of the keyboard's locks.
    Record("pre-key " + std::to_string(event.type) + " " + std::to_string(event.windows_key_code) + " mods "
        + std::to_string(event.modifiers & ~(EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON)) + " char "
        + std::to_string(event.character) + " native " + std::to_string(event.native_key_code));
    return false;
}

bool RecordingClient::OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t dialog_type,
    const CefString& message_text, const CefString&, CefRefPtr<CefJSDialogCallback>, bool& suppress_message)
{
    Record("dialog " + std::to_string(dialog_type) + " " + message_text.ToString());
    // With the flag set, the false below makes the browser drop the dialog without showing it;
    // otherwise its default dialog appears.
    suppress_message = suppressDialogs;
    return false;
}
