#include "browser/MyWebBrowser.h"

#include "browser/PageScriptFunctions.h"
#include "CefViewBrowserApp/QCefViewBrowserHandler.h"
#include "commands/BrowserManager.h"
#include "common/AutoLock.h"
#include "common/TextConvert.h"
#include "common/Tick.h"
#include "platform/engine/CefTask.h"
#include "shell/Telemetry.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace commands;

namespace {

// Engine work a main-thread operation causes runs on the engine UI thread,
// after whatever the engine already has queued there; on that thread it
// runs at once. Without running engine threads there is no browser to
// disturb, and the work runs here.
void RunOnEngineUi(std::function<void()> work)
{
    if (CefCurrentlyOn(TID_UI) || !CefPostTask(TID_UI, CefCreateClosureTask(work)))
        work();
}

void ExecuteInMainFrame(const CefRefPtr<CefBrowser>& browser, const std::string& script)
{
    if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
        frame->ExecuteJavaScript(script, frame->GetURL(), 1);
}

// Copies text into a NUL-terminated field, cut at the field size less one.
template<size_t N, typename Char> void CopyCut(Char (&field)[N], const std::basic_string<Char>& text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    field[length] = Char {};
}

} // namespace

CMyWebBrowser::CMyWebBrowser()
    : m_dwCreateTick(GetTickCount())
{
}

CMyWebBrowser::~CMyWebBrowser()
{
    LOG(INFO) << "~CMyWebBrowser.";
    // An object deleted while its engine browser lives (no final window
    // message, no PrepareDelete) must still detach from its handler, or the
    // engine would call into freed memory.
    OnClose(false);
}

LRESULT CMyWebBrowser::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        LOG(INFO) << "recv WM_CREATE.(widht=" << m_wcri.rcBrowser.right
                  << ", height=" << m_wcri.rcBrowser.bottom;
        {
            std::lock_guard<std::mutex> hold(m_stateLock);
            m_hEngineSideWnd = m_hWnd;
        }
        CreateBrowser(static_cast<HWND>(m_wcri.hParent), m_wcri.rcBrowser);
        const CreatedInfo created { static_cast<int32_t>(sizeof(CreatedInfo)),
            static_cast<WireHandle>(m_hWnd) };
        CBrowserManager::GetInstance().Send(CMD_CLIENT_CREATED, 1, m_dwObjID, &created, sizeof created);
        break;
    }
    case WM_DESTROY:
        LOG(INFO) << "recv WM_DESTROY";
        OnClose(true);
        break;
    case WM_SIZE:
        ResizeBrowser(
            RECT { 0, 0, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)) });
        break;
    default:
        break;
    }
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

bool CMyWebBrowser::CreateBrowser(HWND hParent, const WireRect& rect)
{
    TelemetryReport(TELEMETRY_EVENT_BROWSER_CREATE, 0, TELEMETRY_CODE, 0);
    m_hParentWnd = hParent;
    if (!m_Handler)
        m_Handler = new QCefViewBrowserHandler(this);

    CefWindowInfo windowInfo;
    windowInfo.SetAsChild(
        m_hWnd, CefRect { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top });
    const std::string url(m_wcri.url, strnlen(m_wcri.url, sizeof m_wcri.url));
    LOG(INFO) << "url=" << url;
    return CefBrowserHost::CreateBrowser(windowInfo, m_Handler.get(), url, CefBrowserSettings(), nullptr);
}

int CMyWebBrowser::BrowHandler_AfterCreate()
{
    LOG(INFO) << "BrowHandler_AfterCreate.objId=" << m_dwObjID;
    if (!m_Handler)
        return 0;
    CefRefPtr<CefBrowser> browser = m_Handler->GetMainBrowser();
    if (!browser)
        return 0;
    const HWND hBrowserWnd = browser->GetHost()->GetWindowHandle();
    LOG(INFO) << "m_BrowserHwnd=" << reinterpret_cast<void*>(static_cast<uintptr_t>(hBrowserWnd));

    // The browser and the pending work change hands in one step, so a
    // main-thread LoadUrl or SetHtml either finds the browser or leaves its
    // text for here.
    bool bPending = false;
    std::u16string strUrl, strHtml;
    HWND hSelf = 0;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_Browser = browser;
        m_BrowserHwnd = hBrowserWnd;
        hSelf = m_hEngineSideWnd;
        bPending = m_bPending != 0;
        if (bPending) {
            strUrl = m_strPendingUrl;
            strHtml = m_strPendingHtml;
        }
        m_bPending = 0;
        m_strPendingUrl.clear();
    }
    FitBrowserWindow(hBrowserWnd, hSelf);
    if (bPending) {
        // A pending URL wins over pending HTML.
        if (!strUrl.empty())
            LoadUrl(strUrl);
        else if (!strHtml.empty())
            SetHtml(strHtml);
    }
    InstallMouseHookOnce();
    return 1;
}

int CMyWebBrowser::BrowHandler_LoadStart()
{
    LOG(INFO) << "BrowHandler_LoadStart.objId=" << m_dwObjID;
    return 1;
}

int CMyWebBrowser::BrowHandler_LoadEnd(CefRefPtr<CefFrame>)
{
    LOG(INFO) << "BrowHandler_LoadEnd.objId=" << m_dwObjID;
    TelemetryReport(TELEMETRY_EVENT_LOAD_END, 0, TELEMETRY_CODE, 0);
    TelemetryReport(
        TELEMETRY_EVENT_LOAD_TIME, static_cast<int32_t>(GetTickCount() - m_dwCreateTick), TELEMETRY_CODE, 0);

    // The loaded flag and the queued scripts change in one step: a script
    // that finds the page loaded runs after these, one that does not is
    // among them.
    std::list<std::string> scripts;
    HWND hBrowserWnd = 0, hSelf = 0;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_bCompleted = 1;
        scripts.swap(m_PendingScripts);
        hBrowserWnd = m_BrowserHwnd;
        hSelf = m_hEngineSideWnd;
    }
    if (IsWindow(hBrowserWnd)) {
        FitBrowserWindow(hBrowserWnd, hSelf);
        // The moment the page becomes visible.
        if (hSelf && !IsWindowVisible(hSelf))
            ShowWindow(hSelf, SW_SHOW);
    }

    LoadEndInfo info {};
    info.nSize = static_cast<int32_t>(sizeof info);
    if (m_Handler)
        CopyCut(info.szTitle, Utf8ToWide(m_Handler->GetPageTitle()));
    CBrowserManager::GetInstance().Send(CMD_CLIENT_LOAD_END, 1, m_dwObjID, &info, sizeof info);

    for (const std::string& script : scripts)
        ExecuteScript(script);
    return 1;
}

int CMyWebBrowser::BrowHandler_ScriptCall(
    int, int, const std::u16string& strName, const std::vector<std::u16string>& args)
{
    return CPageScriptFunctions::Call(*this, strName, args);
}

int CMyWebBrowser::BrowHandler_SchemeUrl(std::string strUrl)
{
    TextInfo info {};
    info.nSize = static_cast<int32_t>(sizeof info);
    CopyCut(info.szText, strUrl);
    CBrowserManager::GetInstance().Send(CMD_CLIENT_SCHEME_URL, 1, m_dwObjID, &info, sizeof info);
    return 1;
}

void CMyWebBrowser::SendPageEvent(uint16_t code, const void* record, int32_t size)
{
    CBrowserManager::GetInstance().Send(code, 1, m_dwObjID, record, size);
}

bool CMyWebBrowser::LoadUrl(const std::u16string& url)
{
    CefRefPtr<CefBrowser> browser;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_bCompleted = 0;
        if (!m_Browser) {
            m_strPendingUrl = url;
            m_bPending = 1;
            return false;
        }
        browser = m_Browser;
    }
    RunOnEngineUi([browser, url] {
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
            frame->LoadURL(url);
    });
    return true;
}

bool CMyWebBrowser::SetHtml(const std::u16string& html)
{
    CefRefPtr<QCefViewBrowserHandler> handler;
    bool bCompleted = false;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        if (!m_Handler || !m_Browser) {
            m_strPendingHtml = html;
            m_bPending = 1;
            return false;
        }
        handler = m_Handler;
        bCompleted = m_bCompleted != 0;
    }
    // The handler checks for the main browser and its frame itself.
    RunOnEngineUi([handler, html = WideToUtf8(html), bCompleted] { handler->SetHtml(html, bCompleted); });
    return true;
}

void CMyWebBrowser::RunScript(const std::string& script)
{
    // Queued or run in one step with respect to BrowHandler_LoadEnd, so no
    // script is left in the queue of a page that already finished loading.
    CefRefPtr<CefBrowser> browser;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        if (!m_bCompleted || !m_Browser) {
            m_PendingScripts.push_back(script);
            return;
        }
        browser = m_Browser;
    }
    RunOnEngineUi([browser, script] { ExecuteInMainFrame(browser, script); });
}

bool CMyWebBrowser::ExecuteScript(const std::string& script)
{
    CefRefPtr<CefBrowser> browser;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        if (!m_bCompleted || !m_Browser)
            return false;
        browser = m_Browser;
    }
    RunOnEngineUi([browser, script] { ExecuteInMainFrame(browser, script); });
    return true;
}

void CMyWebBrowser::CallPageScript(const std::string& script)
{
    CefRefPtr<CefBrowser> browser;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        browser = m_Browser;
    }
    if (!browser)
        return;
    LOG(INFO) << script;
    RunOnEngineUi([browser, script] { ExecuteInMainFrame(browser, script); });
}

void CMyWebBrowser::Navigate(uint32_t kind)
{
    CefRefPtr<CefBrowser> browser;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        browser = m_Browser;
    }
    if (!browser)
        return;
    switch (kind) {
    case 0:
        RunOnEngineUi([browser] { browser->GoBack(); });
        break;
    case 1:
        RunOnEngineUi([browser] { browser->GoForward(); });
        break;
    case 2:
    case 4:
        RunOnEngineUi([browser] { browser->Reload(); });
        break;
    case 5:
        RunOnEngineUi([browser] { browser->StopLoad(); });
        break;
    default:
        break;
    }
}

int CMyWebBrowser::ResizeBrowser(const RECT& rect)
{
    HWND hBrowserWnd = 0;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        // Before the page has loaded the size is applied at load end.
        if (m_Browser && m_bCompleted)
            hBrowserWnd = m_BrowserHwnd;
    }
    if (IsWindow(hBrowserWnd))
        ResizeWindowChain(hBrowserWnd, rect);
    return 1;
}

void CMyWebBrowser::ResizeWindowChain(HWND hwnd, const RECT& rect)
{
    for (HWND wnd = hwnd; wnd && IsWindow(wnd); wnd = GetWindow(wnd, GW_CHILD))
        SetWindowPos(
            wnd, 0, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyWebBrowser::FitBrowserWindow(HWND hBrowserWnd, HWND hSelf)
{
    RECT rect;
    if (IsWindow(hBrowserWnd) && GetWindowRect(hSelf, &rect))
        ResizeWindowChain(hBrowserWnd, rect);
}

void CMyWebBrowser::SetLostFocus()
{
    m_bDragging = 0;
    LOG(INFO) << "SetLostFocus.";
}

bool CMyWebBrowser::OnCaptionMouse(HWND hwnd, UINT msg, int x, int y)
{
    HWND hBrowserWnd = 0;
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        hBrowserWnd = m_BrowserHwnd;
    }
    const CaptionBand band { hBrowserWnd, static_cast<HWND>(m_wcri.hDragWnd), m_wcri.captionHeight };
    // The hook runs for the message being taken, whose button state GetKeyState tells.
    return OnCaptionBandMouse(band, { m_bDragging, m_ptLast }, hwnd, msg, x, y, GetKeyState(VK_LBUTTON) < 0);
}

bool CMyWebBrowser::PreTranslateMessage(const MSG&)
{
    return false;
}

bool CMyWebBrowser::OnClose(bool bRemove)
{
    if (IsClosing())
        return false;
    SetClosing(true);
    if (m_Handler) {
        LOG(INFO) << "cef close";
        CefRefPtr<CefBrowser> browser;
        HWND hBrowserWnd = 0;
        {
            std::lock_guard<std::mutex> hold(m_stateLock);
            browser = m_Browser;
            hBrowserWnd = m_BrowserHwnd;
        }
        if (browser) {
            // Here on the main thread, before the browser window can go:
            // parked, the engine window outlives it until the engine closes it.
            if (IsWindow(hBrowserWnd)) {
                ShowWindow(hBrowserWnd, SW_HIDE);
                const HWND hParkWnd = CBrowserManager::GetInstance().GetWindowPair().hParkWnd;
                SetParent(hBrowserWnd, IsWindow(hParkWnd) ? hParkWnd : GetDesktopWindow());
            }
            RunOnEngineUi([browser] { browser->StopLoad(); });
        }
        // From here on no CCefWindow call reaches this window.
        m_Handler->CloseAllBrowsers(false);
    }
    if (bRemove)
        CBrowserManager::GetInstance().RemoveBrowser(this);
    return false;
}

void CMyWebBrowser::PrepareDelete()
{
    // The window outlives the object: unlinked, none of its later messages
    // reaches the deleted object.
    {
        std::lock_guard<std::mutex> hold(m_stateLock);
        m_hEngineSideWnd = 0;
    }
    DetachWindow();
    OnClose(false);
}

bool CMyWebBrowser::IsClosing()
{
    CAutoLock hold(&m_lock);
    return m_bClosing != 0;
}

void CMyWebBrowser::SetClosing(bool bClosing)
{
    CAutoLock hold(&m_lock);
    m_bClosing = bClosing ? 1 : 0;
}
