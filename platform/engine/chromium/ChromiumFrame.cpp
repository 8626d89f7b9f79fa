/*
 * Keeps one frame's changing state behind a single mutex and turns page actions into calls on the
 * browser. An action copies the browser reference under the lock and makes its call after
 * releasing it, so the browser can call back into the frame without deadlocking on the
 * non-recursive mutex. Once Detach has cleared the reference, actions do nothing and GetParent
 * gives null, while the stored URL, name and ids can still be read.
 */
#include "platform/engine/chromium/ChromiumFrame.h"

#include "platform/engine/chromium/ChromiumBrowser.h"

ChromiumFrame::ChromiumFrame(
    CefRefPtr<ChromiumBrowser> browser, int64_t identifier, std::string devToolsId, bool isMain)
    : m_browser(browser)
    , m_identifier(identifier)
    , m_devToolsId(std::move(devToolsId))
    , m_isMain(isMain)
{
}

bool ChromiumFrame::IsValid()
{
    std::lock_guard lock(m_mutex);
    return m_browser != nullptr;
}

void ChromiumFrame::LoadURL(const CefString& url)
{
    CefRefPtr<ChromiumBrowser> browser;
    {
        std::lock_guard lock(m_mutex);
        browser = m_browser;
    }
    if (browser)
        browser->Navigate(this, url.ToString(), std::string(), false);
}

void ChromiumFrame::LoadString(const CefString& string_val, const CefString& url)
{
    CefRefPtr<ChromiumBrowser> browser;
    {
        std::lock_guard lock(m_mutex);
        browser = m_browser;
    }
    if (browser)
        browser->Navigate(this, url.ToString(), string_val.ToString(), true);
}

void ChromiumFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line)
{
    CefRefPtr<ChromiumBrowser> browser;
    {
        std::lock_guard lock(m_mutex);
        browser = m_browser;
    }
    if (browser)
        browser->Evaluate(this, code.ToString(), script_url.ToString(), start_line);
}

CefString ChromiumFrame::GetName()
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

CefRefPtr<CefFrame> ChromiumFrame::GetParent()
{
    CefRefPtr<ChromiumBrowser> browser;
    std::string parent;
    {
        std::lock_guard lock(m_mutex);
        browser = m_browser;
        parent = m_parentId;
    }
    if (!browser || parent.empty())
        return nullptr;
    // The parent is held as a DevTools id and looked up on each call, so parent and child keep no
    // references to each other.
    return browser->FrameByDevToolsId(parent);
}

CefString ChromiumFrame::GetURL()
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

CefRefPtr<CefBrowser> ChromiumFrame::GetBrowser()
{
    std::lock_guard lock(m_mutex);
    return m_browser.get();
}

std::string ChromiumFrame::DevToolsId()
{
    std::lock_guard lock(m_mutex);
    return m_devToolsId;
}

void ChromiumFrame::Retarget(const std::string& devToolsId)
{
    std::lock_guard lock(m_mutex);
    m_devToolsId = devToolsId;
    // A script context belongs to a document of the old target, so its id falls back to the
    // initial 0 until SetContext supplies a new one.
    m_contextId = 0;
}

void ChromiumFrame::SetParentId(const std::string& parentId)
{
    std::lock_guard lock(m_mutex);
    m_parentId = parentId;
}

void ChromiumFrame::Navigated(const std::string& url, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
    m_name = name;
}

void ChromiumFrame::SetContext(int contextId)
{
    std::lock_guard lock(m_mutex);
    m_contextId = contextId;
}

int ChromiumFrame::Context()
{
    std::lock_guard lock(m_mutex);
    return m_contextId;
}

void ChromiumFrame::Detach()
{
    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the browser's destructor runs with the mutex already released.
    CefRefPtr<ChromiumBrowser> browser;
    std::lock_guard lock(m_mutex);
    browser.swap(m_browser);
}
