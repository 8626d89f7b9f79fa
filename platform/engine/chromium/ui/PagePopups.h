// The pop-ups of one browser's page that the layer draws itself: the list
// of a <select>, the suggestions of an <input list> and the lists of time
// and month inputs (a PopupListWindow), the calendar of date, week and
// datetime-local inputs (a DatePickerWindow) and the palette of colour
// inputs (a ColourPickerWindow), reported by the renderer script ({k:
// "popup", ...}, decoded totally: wrong shapes are dropped) and shown over
// the page where the page's own would be. The pick or dismissal goes back
// to the frame that asked, and the keyboard back to the page when the
// pop-up had it. Engine UI thread only.
#pragma once

#include "platform/engine/chromium/ChromiumFrame.h"
#include "platform/engine/chromium/DevToolsClient.h"

#include <functional>
#include <memory>

class ChromiumBrowser;
class ColourPickerWindow;
class DatePickerWindow;
class PopupListWindow;
struct PopupPlacement;

class PagePopups {
public:
    explicit PagePopups(ChromiumBrowser& browser);
    ~PagePopups();
    PagePopups(const PagePopups&) = delete;
    PagePopups& operator=(const PagePopups&) = delete;

    void OnPageReport(const Json& call, CefRefPtr<ChromiumFrame> frame);
    // A key on its way to the page (Input.dispatchKeyEvent parameters):
    // true when the suggestion list on the screen took it (Up, Down, and
    // Enter or Escape while it shows). Chromium's own hidden suggestion
    // pop-up would swallow them otherwise.
    bool TakeKey(const Json& params);
    // The page went (another document, the browser closing): its pop-up goes.
    void Close();
    // The list on the screen, or null.
    PopupListWindow* Shown() const { return m_window.get(); }

private:
    void ShowPicker(const Json& call, const PopupPlacement& placement);
    // The answer for the frame once the window that gave it is off the
    // stack: the receive function's call (name and arguments).
    std::function<void(Json)> AnswerLater();
    void Answer(const Json& call);
    // Whether the X focus is on the pop-up on the screen.
    bool HasKeyboard() const;

    ChromiumBrowser& m_browser;
    std::unique_ptr<PopupListWindow> m_window;
    std::unique_ptr<DatePickerWindow> m_calendar;
    std::unique_ptr<ColourPickerWindow> m_colours;
    CefRefPtr<ChromiumFrame> m_frame;
    unsigned m_serial = 0;
    int m_swallowing = 0; // the key code whose further events are taken
};
