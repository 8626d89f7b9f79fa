#include "browser/MyWebBrowser.h"

#include "commands/BrowserManager.h"
#include "common/AutoLock.h"
#include "common/Tick.h"
#include "shell/Telemetry.h"

#include <glog/logging.h>

HHOOK g_hMouseHook = nullptr;

namespace {

// True when hwnd is root or one of root's first children, first child of
// that, and so on down; siblings are not searched.
bool IsInWindowChain(HWND hwnd, HWND root)
{
    if (!hwnd || !root)
        return false;
    for (HWND wnd = root; wnd; wnd = GetWindow(wnd, GW_CHILD)) {
        if (wnd == hwnd)
            return true;
    }
    return false;
}

} // namespace

CMyWebBrowser::CMyWebBrowser()
    : m_dwCreateTick(GetTickCount())
{
}

CMyWebBrowser::~CMyWebBrowser()
{
    LOG(INFO) << "~CMyWebBrowser.";
}

LRESULT CMyWebBrowser::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        LOG(INFO) << "recv WM_CREATE.(widht=" << m_wcri.rcBrowser.right
                  << ", height=" << m_wcri.rcBrowser.bottom;
        CreateBrowser(static_cast<HWND>(m_wcri.hParent), m_wcri.rcBrowser);
        const commands::CreatedInfo created { static_cast<int32_t>(sizeof(commands::CreatedInfo)),
            static_cast<commands::WireHandle>(m_hWnd) };
        CBrowserManager::GetInstance().Send(
            commands::CMD_CLIENT_CREATED, 1, m_dwObjID, &created, sizeof created);
        break;
    }
    case WM_DESTROY:
        LOG(INFO) << "recv WM_DESTROY";
        OnClose(true);
        break;
    case WM_SIZE:
        // The engine window is fitted to the new size once there is one.
        break;
    default:
        break;
    }
    return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

bool CMyWebBrowser::CreateBrowser(HWND hParent, const commands::WireRect& /*rect*/)
{
    TelemetryReport(92, 0, 277, 0);
    m_hParentWnd = hParent;
    // The engine browser is created here, as a visible child of m_hWnd at
    // rect, once the engine integration exists; until then none arrives and
    // the window keeps collecting pending work.
    return false;
}

bool CMyWebBrowser::LoadUrl(const std::u16string& url)
{
    m_bCompleted = 0;
    m_strPendingUrl = url;
    m_bPending = 1;
    return false;
}

bool CMyWebBrowser::SetHtml(const std::u16string& html)
{
    m_strPendingHtml = html;
    m_bPending = 1;
    return false;
}

void CMyWebBrowser::RunScript(const std::string& script)
{
    if (!ExecuteScript(script))
        m_PendingScripts.push_back(script);
}

bool CMyWebBrowser::ExecuteScript(const std::string& /*script*/)
{
    // Runs only in a loaded page of an engine browser; there is none yet.
    return false;
}

void CMyWebBrowser::Navigate(uint32_t /*kind*/)
{
    // Back, forward, reload and stop act on the engine browser; without one
    // there is nothing to navigate.
}

void CMyWebBrowser::SetLostFocus()
{
    m_bDragging = 0;
    LOG(INFO) << "SetLostFocus.";
}

bool CMyWebBrowser::OnCaptionMouse(HWND hwnd, UINT msg, int x, int y)
{
    if (!IsInWindowChain(hwnd, m_BrowserHwnd) || m_wcri.captionHeight < 1)
        return false;
    const HWND hDragWnd = static_cast<HWND>(m_wcri.hDragWnd);
    switch (msg) {
    case WM_LBUTTONDOWN: {
        m_bDragging = 0;
        RECT rect;
        if (IsWindow(hDragWnd) && GetWindowRect(hDragWnd, &rect)) {
            const int64_t distance = static_cast<int64_t>(y) - rect.top;
            if (distance >= 0 && distance < m_wcri.captionHeight) {
                m_bDragging = 1;
                m_ptLast = { x, y };
                LOG(INFO) << "mouse down.pt.y=" << y << ", rect.top=" << rect.top
                          << ", m_wcri.captionHeight=" << m_wcri.captionHeight;
            }
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (m_bDragging) {
            RECT rect;
            if (IsWindow(hDragWnd) && GetWindowRect(hDragWnd, &rect))
                SetWindowPos(hDragWnd, 0, rect.left + (x - m_ptLast.x), rect.top + (y - m_ptLast.y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            m_ptLast = { x, y };
        }
        break;
    case WM_LBUTTONUP:
        if (m_bDragging) {
            m_bDragging = 0;
            LOG(INFO) << "mouse up.";
        }
        break;
    default:
        break;
    }
    return true;
}

bool CMyWebBrowser::PreTranslateMessage(const MSG& /*msg*/)
{
    return false;
}

bool CMyWebBrowser::OnClose(bool bRemove)
{
    if (IsClosing())
        return false;
    SetClosing(true);
    // The engine browser's window is hidden, parked and closed here once
    // there is one.
    if (bRemove)
        CBrowserManager::GetInstance().RemoveBrowser(this);
    return false;
}

void CMyWebBrowser::PrepareDelete()
{
    // The window outlives the object: unlinked, none of its later messages
    // reaches the deleted object.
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
