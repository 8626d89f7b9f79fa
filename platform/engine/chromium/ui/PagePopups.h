// The pop-ups of one browser's page that the layer draws itself: the list
// of a <select> and the suggestions of an <input list>, reported by the
// renderer script ({k: "popup", ...}, decoded totally: wrong shapes are
// dropped) and shown as a PopupListWindow over the page where the page's
// own would be. The pick or dismissal goes back to the frame that asked.
// Engine UI thread only.
#pragma once

#include "platform/engine/chromium/ChromiumFrame.h"
#include "platform/engine/chromium/DevToolsClient.h"

#include <memory>

class ChromiumBrowser;
class PopupListWindow;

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
    void Answer(int index);

    ChromiumBrowser& m_browser;
    std::unique_ptr<PopupListWindow> m_window;
    CefRefPtr<ChromiumFrame> m_frame;
    unsigned m_serial = 0;
    int m_swallowing = 0; // the key code whose further events are taken
};
