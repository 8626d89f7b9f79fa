// QCefQueryHandler: the handler of the page function "QCefQuery" on the
// browser side of the query router. The program answers pages through
// scripts it runs in them, not through queries, so it keeps the router
// handler's defaults: OnQuery takes no query, and the router then answers the
// page with its failure for unhandled queries (-1, "The query has been
// canceled"); OnQueryCanceled has nothing to cancel.
#pragma once

#include "platform/engine/CefBase.h"
#include "platform/engine/CefMessageRouter.h"

class QCefQueryHandler : public CefBaseRefCounted, public CefMessageRouterBrowserSide::Handler {
    IMPLEMENT_REFCOUNTING(QCefQueryHandler);
};
