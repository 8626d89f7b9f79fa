/*
 * Two flows meet here: the page's reports decide whether the window's input method is enabled and
 * where its caret is, and the method's compositions go back to the page as DevTools commands. A
 * report passes through Decode first, then takes effect in the order field, enabled state, caret.
 * The flows share m_composing, which OnComposition sets and both clear.
 */
#include "platform/engine/chromium/view/InputMethodBridge.h"

#include "platform/engine/CefBase.h"
#include "platform/window/WinApi.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct CaretReport {
    bool editable = false;
    double field = 0;
    std::optional<RECT> caret;
};

// X coordinates are 16-bit.
LONG Coordinate(const Json& value)
{
    // Clamped while still a double, so a huge value such as 1e9 becomes 32767 before the cast, not
    // an out-of-range conversion.
    return static_cast<LONG>(std::clamp(std::round(value.get<double>()), -32768.0, 32767.0));
}

std::optional<CaretReport> Decode(const Json& report)
{
    auto number = [&](const char* name) {
        auto it = report.find(name);
        return it != report.end() && it->is_number();
    };
    auto editable = report.find("e");
    if (!report.is_object() || editable == report.end() || !editable->is_boolean() || !number("f"))
        return std::nullopt;
    CaretReport decoded;
    decoded.editable = editable->get<bool>();
    decoded.field = report["f"].get<double>();
    // If one of the four is missing or is no number, the report still counts, just without a
    // rectangle.
    if (number("x") && number("y") && number("w") && number("h")) {
        LONG x = Coordinate(report["x"]);
        LONG y = Coordinate(report["y"]);
        // An empty caret is widened to one pixel: x 10 with width 0 gives left 10 and right 11.
        LONG width = std::max<LONG>(Coordinate(report["w"]), 1);
        LONG height = std::max<LONG>(Coordinate(report["h"]), 1);
        decoded.caret = RECT { x, y, x + width, y + height };
    }
    return decoded;
}

} // namespace

InputMethodBridge::InputMethodBridge(HWND hwnd, Sender send)
    : m_hwnd(hwnd)
    , m_send(std::move(send))
{
}

void InputMethodBridge::OnPageReport(const Json& report)
{
    std::optional<CaretReport> decoded = Decode(report);
    if (!decoded)
        return;
    if (decoded->field != m_field) {
        // The page ended the composition in the field it left; what the
        // method still holds belongs to no field.
        m_field = decoded->field;
        if (m_composing) {
            m_composing = false;
            ImeCancelComposition(m_hwnd);
        }
    }
    if (decoded->editable != m_enabled) {
        m_enabled = decoded->editable;
        // Once this is false, an empty composition that arrives later sends the page nothing.
        m_composing = m_composing && m_enabled;
        ImeEnable(m_hwnd, m_enabled);
    }
    if (m_enabled && decoded->caret)
        ImeSetCaretRect(m_hwnd, &*decoded->caret);
}

void InputMethodBridge::OnComposition(WPARAM serial)
{
    IMECOMPOSITION composition;
    if (!ImeGetComposition(m_hwnd, serial, &composition))
        return;
    std::string text = CefString(composition.text).ToString();
    if (composition.kind == GCS_RESULTSTR) {
        // An empty result leaves m_composing alone, so an empty composition after it can still
        // clear the page's text.
        if (text.empty())
            return;
        m_composing = false;
        m_send("Input.insertText", { { "text", text } });
    } else if (!text.empty()) {
        m_composing = true;
        m_send("Input.imeSetComposition",
            { { "text", text }, { "selectionStart", composition.caret },
                { "selectionEnd", composition.caret } });
    } else if (m_composing) {
        m_composing = false;
        m_send("Input.imeSetComposition", { { "text", "" }, { "selectionStart", 0 }, { "selectionEnd", 0 } });
    }
}
