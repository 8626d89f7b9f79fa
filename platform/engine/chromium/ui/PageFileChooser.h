// The file chooser of one browser's page. Chromium is told to hand every
// file chooser over (Page.setInterceptFileChooserDialog) instead of
// cancelling it, as headless Chromium does; Page.fileChooserOpened shows
// the layer's FileChooserWindow (starting in the folder chosen from last,
// else the home folder, and listing what the input's `accept` names, read
// with DOM.describeNode) and the chosen files go to the input
// (DOM.setFileInputFiles), which fires its input and change events. A
// cancel leaves the input as it was and fires its cancel event. Either way
// the keyboard goes back to the page. Engine UI thread only.
#pragma once

#include "platform/engine/chromium/DevToolsClient.h"

#include <memory>
#include <string>

class ChromiumBrowser;
class FileChooserWindow;

class PageFileChooser {
public:
    explicit PageFileChooser(ChromiumBrowser& browser);
    ~PageFileChooser();
    PageFileChooser(const PageFileChooser&) = delete;
    PageFileChooser& operator=(const PageFileChooser&) = delete;

    void OnOpened(const Json& params);
    // The page went: its chooser goes without an answer.
    void Close();

private:
    void Show(int backendNodeId, bool multiple, const std::string& accept);

    ChromiumBrowser& m_browser;
    std::unique_ptr<FileChooserWindow> m_window;
    unsigned m_serial = 0;
};
