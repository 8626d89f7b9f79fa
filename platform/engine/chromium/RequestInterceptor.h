// Decides every request a page makes (Fetch.requestPaused, engine IO
// thread): navigations first pass the client's OnBeforeBrowse on the UI
// thread; then a LoadString document, the client's OnBeforeResourceLoad and
// GetResourceHandler, a registered scheme handler factory, and finally the
// network. Handler answers are read whole and served from memory, so the
// document keeps the requested URL as its own.
#pragma once

#include "platform/engine/chromium/ChromiumBrowser.h"

namespace RequestInterceptor {

void OnRequestPaused(CefRefPtr<ChromiumBrowser> browser, const Json& params);

} // namespace RequestInterceptor
