#include "platform/engine/chromium/BrowserView.h"

#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/RendererScript.h"
#include "platform/engine/chromium/ui/PageDialogs.h"
#include "platform/engine/chromium/view/ClickCounter.h"
#include "platform/engine/chromium/view/FocusScript.h"
#include "platform/engine/chromium/view/InputGate.h"
#include "platform/engine/chromium/view/InputMethodBridge.h"
#include "platform/engine/chromium/view/KeyEventTranslator.h"
#include "platform/engine/chromium/view/PointerShapes.h"
#include "platform/window/WinApi.h"

// Xlib after the engine headers: its macros (None, Bool) break them.
#include "platform/engine/chromium/view/ViewPainter.h"

#include <cstdlib>
#include <type_traits>

// The engine API's window handle is the window layer's.
static_assert(std::is_same_v<CefWindowHandle, HWND>);

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineView";
constexpr int kPopupWidth = 800;
constexpr int kPopupHeight = 600;

bool RegisterViewClass(WNDPROC proc)
{
    static const bool registered = [proc] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = proc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

// Page frames go through shared memory unless ZUMBRA_X_SHM is 0 (read once).
FramePresenter::Path PresenterPath()
{
    static const FramePresenter::Path path = [] {
        const char* value = std::getenv("ZUMBRA_X_SHM");
        return value && std::string(value) == "0" ? FramePresenter::Path::Plain
                                                  : FramePresenter::Path::Shared;
    }();
    return path;
}

// DevTools modifier bits (Alt 1, Ctrl 2, Meta 4, Shift 8) as of the message.
int Modifiers()
{
    auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return (held(VK_MENU) ? 1 : 0) | (held(VK_CONTROL) ? 2 : 0) | (held(VK_LWIN) ? 4 : 0)
        | (held(VK_SHIFT) ? 8 : 0);
}

// The views' windows all live on the engine UI thread; one run of clicks.
ClickCounter& Clicks()
{
    static ClickCounter clicks;
    return clicks;
}

int Buttons(WPARAM keyState)
{
    return ((keyState & MK_LBUTTON) ? 1 : 0) | ((keyState & MK_RBUTTON) ? 2 : 0)
        | ((keyState & MK_MBUTTON) ? 4 : 0);
}

} // namespace

BrowserView::BrowserView(ChromiumBrowser* browser, CefWindowInfo& windowInfo)
    : m_browser(browser)
    , m_gate(browser)
    , m_locks(browser, m_gate)
{
    m_width = windowInfo.width;
    m_height = windowInfo.height;
    bool child = windowInfo.parent_window != 0 && (windowInfo.style & WS_CHILD);
    bool popup = !child && (windowInfo.style & (WS_OVERLAPPEDWINDOW | WS_POPUP));
    if ((!child && !popup) || !RegisterViewClass(&BrowserView::WindowProc))
        return;
    if (popup && (m_width <= 0 || m_height <= 0)) {
        m_width = kPopupWidth;
        m_height = kPopupHeight;
    }
    std::u16string title = windowInfo.window_name.ToString16();
    m_hwnd = CreateWindowExW(windowInfo.ex_style, kClassName, title.c_str(), windowInfo.style, windowInfo.x,
        windowInfo.y, m_width, m_height, child ? windowInfo.parent_window : 0, nullptr, nullptr, this);
    windowInfo.window = m_hwnd;
    if (!m_hwnd)
        return;
    CefRefPtr<ChromiumBrowser> owner = m_browser;
    m_inputMethod = std::make_unique<InputMethodBridge>(m_hwnd,
        [owner](const std::string& method, Json params) { owner->Command(method, std::move(params)); });
    m_painter = ViewPainter::Create(
        m_hwnd,
        [owner](const std::string& method, Json params, DevToolsClient::ReplyCallback reply) {
            owner->Command(method, std::move(params), std::move(reply));
        },
        PresenterPath());
    m_painter->SetViewSize(m_width, m_height);
}

BrowserView::~BrowserView()
{
    m_painter.reset();
    if (m_hwnd) {
        HWND hwnd = m_hwnd;
        m_hwnd = 0;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
}

LRESULT BrowserView::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<BrowserView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCCREATE)
        view->m_hwnd = hwnd;
    return view->HandleMessage(msg, wParam, lParam);
}

LRESULT BrowserView::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_SIZE:
        Resize(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
        break;
    case WM_PAINT:
        Paint();
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        OnMouse(msg, wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        OnWheel(msg, wParam, lParam);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        OnKey(msg, wParam, lParam);
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        OnChar(static_cast<char16_t>(wParam));
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SetPageFocus(msg == WM_SETFOCUS);
        m_tooltip.Hide();
        // The locks may have changed while another window had the keyboard;
        // the focus message tells them as they are now.
        if (msg == WM_SETFOCUS)
            m_locks.Note(PageLockKeys::OfMessage());
        break;
    case WM_MOUSELEAVE:
        m_tooltip.Hide();
        break;
    case WM_IME_COMPOSITION:
        if (m_inputMethod)
            m_inputMethod->OnComposition(wParam);
        break;
    case WM_DESTROY:
        // Destroyed from outside (its parent went): the browser goes too.
        if (m_hwnd) {
            m_hwnd = 0;
            m_painter.reset();
            m_shapes.reset();
            m_tooltip.Hide();
            m_browser->CloseBrowser(true);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BrowserView::StartPage()
{
    if (m_painter)
        m_painter->PageRestarted();
    if (m_width > 0 && m_height > 0)
        m_browser->Command(
            "Emulation.setDeviceMetricsOverride", ViewPainter::ViewportMetrics(m_width, m_height));
    if (!m_hwnd)
        return;
    // The page behaves as focused, so keys reach it while its window has
    // focus; SetPageFocus blurs it while another window has the keyboard.
    m_browser->Command("Emulation.setFocusEmulationEnabled", { { "enabled", true } });
    m_pageFocused = true;
    if (GetFocus() != m_hwnd)
        SetPageFocus(false);
    // Chromium refuses the screencast while the page is between documents
    // ("Not attached to an active page"); it is asked for again once the
    // next document commits.
    CefRefPtr<ChromiumBrowser> browser = m_browser;
    m_browser->Command("Page.startScreencast",
        { { "format", "jpeg" }, { "quality", 80 }, { "everyNthFrame", 1 } },
        [browser](const DevToolsReply& reply) {
            if (!reply.ok)
                browser->RestartViewAtNextCommit();
        });
}

void BrowserView::Resize(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == m_width && height == m_height))
        return;
    m_width = width;
    m_height = height;
    // A resize comes from the window, so its painter is there.
    if (m_painter)
        m_painter->Resized(m_width, m_height);
}

void BrowserView::OnScreencastFrame(const ScreencastFrame& frame)
{
    if (!m_hwnd || !m_painter)
        return;
    m_painter->OnFrame(frame.jpeg.data(), frame.jpeg.size(), static_cast<int>(frame.metadata.deviceWidth),
        static_cast<int>(frame.metadata.deviceHeight));
}

void BrowserView::OnCaretReport(const Json& report)
{
    if (m_inputMethod)
        m_inputMethod->OnPageReport(report);
}

void BrowserView::Paint()
{
    if (m_hwnd && m_painter)
        m_painter->Repaint();
}

void BrowserView::ShowPointerShape(const std::string& css)
{
    if (!m_hwnd)
        return;
    if (!m_shapes)
        m_shapes = std::make_unique<PointerShapes>(m_hwnd);
    m_shapes->Show(css);
}

void BrowserView::ShowTooltip(const std::string& text)
{
    if (m_hwnd)
        m_tooltip.SetText(text);
}

void BrowserView::OnPageLost()
{
    m_pageLost = true;
    m_gate.PageLost();
}

void BrowserView::OnNewDocument()
{
    if (m_pageLost) {
        // Input sent while the page was gone is never answered.
        m_pageLost = false;
        m_gate.PageLost();
    }
    if (!m_pageFocused) {
        m_pageFocused = true; // as the new document is
        SetPageFocus(false);
    }
}

void BrowserView::SetPageFocus(bool focused, bool restoreField)
{
    if (focused == m_pageFocused)
        return;
    m_pageFocused = focused;
    Receive(FocusScript::kSetName, Json::array({ focused, restoreField }));
}

void BrowserView::Receive(const char* name, Json args)
{
    m_gate.Change(RendererScript::ReceiveCall(name, args));
}

bool BrowserView::HeldByDialog(UINT msg)
{
    PageDialogs& dialogs = m_browser->Dialogs();
    if (!dialogs.HoldPage())
        return false;
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_KEYDOWN
        || msg == WM_SYSKEYDOWN)
        dialogs.BringForward();
    return true;
}

void BrowserView::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Behind a page's dialog, clicks would reach the page once it is
    // answered (a button pressed while an alert was up did its work
    // afterwards). Only the release of a press the page has had goes on.
    const bool release = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP;
    const int bit = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ? 1
        : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP           ? 2
        : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP           ? 4
                                                                 : 0;
    if (HeldByDialog(msg) && !(release && (m_pagePresses & bit)))
        return;
    if (release)
        m_pagePresses &= ~bit;
    else
        m_pagePresses |= bit;
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    if (msg == WM_MOUSEMOVE) {
        LPARAM pos = static_cast<LPARAM>(GetMessagePos());
        m_tooltip.PointerAt(GET_X_LPARAM(pos), GET_Y_LPARAM(pos));
    } else {
        m_tooltip.Hide();
    }
    const char* type = "mouseMoved";
    const char* button = "none";
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        type = "mousePressed";
        SetPageFocus(true, false);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        type = "mouseReleased";
        break;
    default:
        break;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)
        button = "left";
    else if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP)
        button = "right";
    else if (msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP)
        button = "middle";
    else if (wParam & MK_LBUTTON)
        button = "left";
    if (msg == WM_LBUTTONDOWN || msg == WM_MBUTTONDOWN)
        m_browser->NoteMousePress(wParam & MK_CONTROL, wParam & MK_SHIFT, msg == WM_MBUTTONDOWN);
    Json event = { { "type", type }, { "x", x }, { "y", y }, { "button", button },
        { "buttons", Buttons(wParam) }, { "modifiers", Modifiers() } };
    int buttonId = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ? 0
        : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP          ? 1
                                                                : 2;
    if (std::string(type) == "mousePressed")
        event["clickCount"] = Clicks().Press(m_hwnd, buttonId, x, y, static_cast<uint32_t>(GetMessageTime()));
    else if (std::string(type) == "mouseReleased")
        event["clickCount"] = Clicks().Release(buttonId);
    m_locks.Note(PageLockKeys::OfMessage());
    m_gate.Send("Input.dispatchMouseEvent", std::move(event));
    // The keyboard follows the press, after it is on its way: taking the X
    // focus costs round trips to the server.
    if (std::string(type) == "mousePressed")
        SetFocus(m_hwnd);
    if (msg == WM_RBUTTONUP)
        OnContextMenu(x, y);
}

void BrowserView::OnWheel(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (HeldByDialog(msg))
        return;
    POINT pt { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    ScreenToClient(m_hwnd, &pt);
    // One notch (WHEEL_DELTA) scrolls about 100 pixels, as in Chromium.
    double delta = -GET_WHEEL_DELTA_WPARAM(wParam) * 100.0 / WHEEL_DELTA;
    bool horizontal = msg == WM_MOUSEHWHEEL;
    m_locks.Note(PageLockKeys::OfMessage());
    m_gate.Send("Input.dispatchMouseEvent",
        { { "type", "mouseWheel" }, { "x", pt.x }, { "y", pt.y }, { "deltaX", horizontal ? -delta : 0.0 },
            { "deltaY", horizontal ? 0.0 : delta }, { "modifiers", Modifiers() } });
}

void BrowserView::OnKey(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (HeldByDialog(msg))
        return;
    KeyInput input = KeyEventTranslator::FromMessage(msg, wParam, lParam);
    m_tooltip.Hide();
    // Keys come to the window that has the keyboard, also when X gives it
    // without a focus change (the pointer's window, with no focus set).
    SetPageFocus(true);
    m_locks.Note(input.flags);
    // The window layer queues the press's characters right behind it; the
    // page gets them with the press, so those messages are only counted off.
    m_charsOfLastPress = input.text.size();
    CefRefPtr<CefClient> client = m_browser->GetClient();
    CefRefPtr<CefKeyboardHandler> keyboard = client ? client->GetKeyboardHandler() : nullptr;
    CefKeyEvent key = KeyEventTranslator::HandlerKey(input);
    bool shortcut = false;
    if (keyboard && keyboard->OnPreKeyEvent(m_browser, key, nullptr, &shortcut))
        return;
    bool withText = KeyEventTranslator::TypesText(input);
    if (withText && keyboard) {
        for (char16_t unit : input.text) {
            if (keyboard->OnPreKeyEvent(
                    m_browser, KeyEventTranslator::HandlerChar(input, unit), nullptr, &shortcut))
                withText = false;
        }
    }
    m_gate.Send("Input.dispatchKeyEvent", KeyEventTranslator::PageEvent(input, withText));
    if (!keyboard)
        return;
    keyboard->OnKeyEvent(m_browser, key, nullptr);
    if (withText) {
        for (char16_t unit : input.text)
            keyboard->OnKeyEvent(m_browser, KeyEventTranslator::HandlerChar(input, unit), nullptr);
    }
}

void BrowserView::OnChar(char16_t unit)
{
    if (HeldByDialog(WM_CHAR))
        return;
    if (m_charsOfLastPress > 0) {
        --m_charsOfLastPress;
        return;
    }
    // A character without a press of its own (another program's synthetic
    // input, say): typed as it is.
    m_gate.Send("Input.dispatchKeyEvent",
        { { "type", "char" }, { "text", CefString(std::u16string(1, unit)).ToString() },
            { "modifiers", Modifiers() } });
}

void BrowserView::OnContextMenu(int x, int y)
{
    m_browser->ShowContextMenu(x, y);
}
