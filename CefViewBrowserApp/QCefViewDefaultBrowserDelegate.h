// The program's one browser delegate: it keeps every default of
// QCefViewBrowserApp::BrowserDelegate, so it changes nothing.
#pragma once

#include "CefViewBrowserApp/QCefViewBrowserApp.h"

namespace QCefViewDefaultBrowserDelegate {

class BrowserDelegate : public QCefViewBrowserApp::BrowserDelegate {
    IMPLEMENT_REFCOUNTING(BrowserDelegate);
};

} // namespace QCefViewDefaultBrowserDelegate
