// The renderer side of the page bridge, injected into every document and
// frame before the page's own scripts run. It defines the page-facing
// functions (window.QCefClient.invokeMethod, window.javascript_callfunc,
// window.QCefQuery, window.QCefQueryCancel), reports title changes of the
// top document and where the focus and caret are (CaretReportScript), and
// sends everything through one DevTools binding. The binding's name is
// drawn at random for each run and the script takes the binding out of the
// page's reach before any page script runs, so only the page-facing
// functions can send; they cut what they send to the sizes PageCall accepts.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace RendererScript {

// Name of the binding the script calls with one JSON text (the same for
// the whole run).
const std::string& BindingName();
// Page function through which the browser side answers ("name", [args]).
constexpr char kReceiveFunction[] = "__zumbraReceive";
// A script that calls the receive function with name and args, and does
// nothing in a document that has no renderer script.
std::string ReceiveCall(const std::string& name, const nlohmann::json& args);
// Page functions of the query router.
constexpr char kQueryFunction[] = "QCefQuery";
constexpr char kQueryCancelFunction[] = "QCefQueryCancel";

const std::string& Source();

} // namespace RendererScript
