// The renderer side of the page bridge, injected into every document and
// frame before the page's own scripts run. It defines the page-facing
// functions (window.QCefClient.invokeMethod, window.javascript_callfunc,
// window.QCefQuery, window.QCefQueryCancel), reports title changes of the
// top document and where the focus and caret are (CaretReportScript), and
// sends everything through one DevTools binding.
#pragma once

#include <string>

namespace RendererScript {

// Name of the binding the script calls with one JSON text.
constexpr char kBindingName[] = "__zumbraHost";
// Page function through which the browser side answers ("name", [args]).
constexpr char kReceiveFunction[] = "__zumbraReceive";
// Page functions of the query router.
constexpr char kQueryFunction[] = "QCefQuery";
constexpr char kQueryCancelFunction[] = "QCefQueryCancel";

const std::string& Source();

} // namespace RendererScript
