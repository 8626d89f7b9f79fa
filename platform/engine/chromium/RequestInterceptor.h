// Decides every request a page makes (Fetch.requestPaused, engine IO
// thread): navigations first pass the client's OnBeforeBrowse on the UI
// thread; then a LoadString document, the client's OnBeforeResourceLoad and
// GetResourceHandler, a registered scheme handler factory, and finally the
// network. Handler answers are read whole and served from memory, so the
// document keeps the requested URL as its own. Document responses pause
// too: a redirect to a scheme Chromium does not fetch is put to
// OnBeforeBrowse, as it makes no request of its own.
#pragma once

#include "platform/engine/chromium/ChromiumBrowser.h"

namespace RequestInterceptor {

void OnRequestPaused(CefRefPtr<ChromiumBrowser> browser, const Json& params);
// Whether Chromium fetches url's scheme itself; a navigation to any other
// scheme never becomes a request.
bool IsFetchedScheme(const std::string& url);

} // namespace RequestInterceptor
