#include "platform/engine/chromium/ContextMenuWindow.h"

#include "platform/engine/chromium/TextPainter.h"
#include "platform/window/WinApi.h"

namespace {

constexpr char16_t kClassName[] = u"ZumbraEngineMenu";
constexpr int kWidth = 180;

// "&Debug" shows as "Debug": the ampersand marks a keyboard accelerator.
std::string ShownLabel(const std::string& label)
{
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size() && label[i + 1] != '&')
            continue;
        out.push_back(label[i]);
    }
    return out;
}

} // namespace

ContextMenuWindow::ContextMenuWindow(
    CefRefPtr<CefMenuModel> model, int screenX, int screenY, std::function<void(int)> done)
    : m_done(std::move(done))
{
    for (size_t i = 0; i < model->GetCount(); ++i)
        m_items.push_back({ model->GetCommandIdAt(i), ShownLabel(model->GetLabelAt(i).ToString()) });
    m_width = kWidth;
    m_height = static_cast<int>(m_items.size()) * kItemHeight;
    if (m_height > 0 && Open(kClassName, u"", WS_POPUP | WS_VISIBLE, screenX, screenY, m_width, m_height))
        SetFocus(m_hwnd);
}

LRESULT ContextMenuWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        Paint();
        break;
    case WM_LBUTTONUP: {
        int y = GET_Y_LPARAM(lParam);
        int x = GET_X_LPARAM(lParam);
        int index = y / kItemHeight;
        bool inside = x >= 0 && x < m_width && y >= 0 && index < static_cast<int>(m_items.size());
        Finish(inside ? m_items[static_cast<size_t>(index)].command : -1);
        break;
    }
    case WM_KILLFOCUS:
        Finish(-1);
        break;
    case WM_DESTROY:
        m_hwnd = 0;
        Finish(-1);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void ContextMenuWindow::Paint()
{
    TextPainter painter(m_hwnd);
    painter.Fill(0, 0, m_width, m_height, false);
    painter.Frame(0, 0, m_width, m_height);
    for (size_t i = 0; i < m_items.size(); ++i)
        painter.Text(10, static_cast<int>(i) * kItemHeight + 15, m_items[i].label);
}

void ContextMenuWindow::Finish(int command)
{
    if (!m_done)
        return;
    auto done = std::move(m_done);
    m_done = nullptr;
    done(command);
}
