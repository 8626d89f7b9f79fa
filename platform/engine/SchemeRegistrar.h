// Takes the application's custom schemes during start-up. Chromium needs no
// registration to let a page name an unknown scheme: such navigations reach
// OnBeforeBrowse and go no further, and resources of the scheme fail. The
// names are kept for the scheme handler factories.
#pragma once

#include "platform/engine/CefApp.h"

#include <vector>

class SchemeRegistrar : public CefSchemeRegistrar {
public:
    bool AddCustomScheme(
        const CefString& scheme_name, bool is_standard, bool is_local, bool is_display_isolated) override;
    const std::vector<CefString>& Schemes() const { return m_schemes; }

private:
    std::vector<CefString> m_schemes;
    IMPLEMENT_REFCOUNTING(SchemeRegistrar);
};
