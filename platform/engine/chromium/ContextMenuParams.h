// What a right-click in a page's window reports to OnBeforeContextMenu:
// where it happened and on which page.
#pragma once

#include "platform/engine/CefClient.h"

class ContextMenuParams : public CefContextMenuParams {
public:
    ContextMenuParams(int x, int y, const CefString& pageUrl)
        : m_x(x)
        , m_y(y)
        , m_pageUrl(pageUrl)
    {
    }
    int GetXCoord() override { return m_x; }
    int GetYCoord() override { return m_y; }
    CefString GetLinkUrl() override { return CefString(); }
    CefString GetPageUrl() override { return m_pageUrl; }
    CefString GetFrameUrl() override { return m_pageUrl; }
    CefString GetSelectionText() override { return CefString(); }
    bool IsEditable() override { return false; }

private:
    int m_x;
    int m_y;
    CefString m_pageUrl;
    IMPLEMENT_REFCOUNTING(ContextMenuParams);
};
