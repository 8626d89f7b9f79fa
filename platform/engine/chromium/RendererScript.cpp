/*
 * Builds the text of the page bridge and of the calls into it. Source joins the fixed JavaScript
 * with the limits from PageCall and the clipboard, popup, pointer, focus, lock key and caret
 * scripts, inside one function whose scope they share. Outgoing messages go through send as one
 * JSON text with a kind in k; incoming ones are built by ReceiveCall and sorted by name in the
 * receive function. The binding's name is part of the script, so whoever registers the binding
 * must take it from BindingName.
 */
#include "platform/engine/chromium/RendererScript.h"

#include "platform/engine/chromium/view/CaretReportScript.h"
#include "platform/engine/chromium/clipboard/ClipboardScript.h"
#include "platform/engine/chromium/view/FocusScript.h"
#include "platform/engine/chromium/view/LockKeysScript.h"
#include "platform/engine/chromium/view/PointerScript.h"
#include "platform/engine/chromium/ui/PickerScript.h"
#include "platform/engine/chromium/ui/PopupScript.h"
#include "platform/engine/chromium/devtools/PageCall.h"

#include <cstdio>
#include <random>

namespace RendererScript {

// Drawn on the first call and kept, since the script text holds it. Each draw is padded to eight
// hex digits: 0x1f and 0xabcdef01 give __zh0000001fabcdef01, 20 characters, which fits the buffer
// with its terminator.
const std::string& BindingName()
{
    static const std::string name = [] {
        std::random_device random;
        char text[40];
        std::snprintf(text, sizeof text, "__zh%08x%08x", static_cast<unsigned>(random()),
            static_cast<unsigned>(random()));
        return std::string(text);
    }();
    return name;
}

// For the name "x" and the arguments [1] the text is
// window.__zumbraReceive&&window.__zumbraReceive.apply(null,["x",[1]]). The arguments stay nested
// as one array, because the receive function takes exactly two parameters, and the part before &&
// stops the call where the function is not defined.
std::string ReceiveCall(const std::string& name, const nlohmann::json& args)
{
    const std::string receive = std::string("window.") + kReceiveFunction;
    nlohmann::json call = nlohmann::json::array({ name, args });
    // The replace handler turns invalid UTF-8 into U+FFFD; by default dump would throw on it.
    return receive + "&&" + receive + ".apply(null,"
        + call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

// Values cross as {t: type, v: value}: n null, b bool, i int (32-bit
// integers), d double, s string, o anything else (skipped by the readers).
const std::string& Source()
{
    // Assembled once per run. A second run in the same document stops at the __zumbraReceive
    // check, as defining the fixed properties again would throw. Numbers are split by range:
    // 2147483647 goes as i, 2147483648 as d. Each query gets the next id, from 1 up, and its
    // callbacks wait in the map under it. An answer carries the id in args[1] and success in
    // args[2]: a success removes the entry unless the query is persistent, a failure always does.
    // An answer after a cancel finds no entry and is dropped. Titles are sent only when they
    // differ from the last one.
    static const std::string source = std::string(R"JS(
(function () {
  'use strict';
  const host = window[')JS" + BindingName() + R"JS('];
  // The page never sees the binding: only the functions below can send.
  delete window[')JS" + BindingName() + R"JS('];
  if (typeof host !== 'function' || window.__zumbraReceive) return;
  // Taken before any page script can replace them.
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const substring = String.prototype.substring;
  const kMaxText = )JS" + std::to_string(PageCall::kMaxTextUnits) + R"JS(;
  const kMaxValues = )JS" + std::to_string(PageCall::kMaxValues) + R"JS(;
  const kMaxPayload = )JS" + std::to_string(PageCall::kMaxPayloadUnits) + R"JS(;
  const cutText = (s) => s.length > kMaxText ? apply(substring, s, [0, kMaxText]) : s;
  // A payload the browser side would refuse is not sent at all.
  const send = (message) => {
    const payload = stringify(message);
    if (typeof payload === 'string' && payload.length <= kMaxPayload) host(payload);
  };
  const values = (args) => {
    const out = [];
    for (let i = 0; i < args.length && i < kMaxValues; ++i) out.push(encode(args[i]));
    return out;
  };
  const encode = (v) => {
    if (v === null || v === undefined) return { t: 'n' };
    switch (typeof v) {
      case 'boolean': return { t: 'b', v: v };
      case 'number':
        return Number.isInteger(v) && v >= -2147483648 && v <= 2147483647 ? { t: 'i', v: v } : { t: 'd', v: v };
      case 'string': return { t: 's', v: cutText(v) };
      default: return { t: 'o' };
    }
  };
  const define = (name, value) =>
    Object.defineProperty(window, name, { value: value, writable: false, enumerable: false, configurable: false });

  define('QCefClient', Object.freeze({
    invokeMethod: function () { send({ k: 'invoke', args: values(arguments) }); },
  }));
  define('javascript_callfunc', function () {
    send({ k: 'call', args: values(arguments) });
  });

  const queries = new Map();
  let lastQueryId = 0;
  define('QCefQuery', function (query) {
    if (!query || typeof query !== 'object') return 0;
    const id = ++lastQueryId;
    queries.set(id, {
      persistent: !!query.persistent,
      onSuccess: typeof query.onSuccess === 'function' ? query.onSuccess : null,
      onFailure: typeof query.onFailure === 'function' ? query.onFailure : null,
    });
    send({ k: 'query', id: id, request: cutText(String(query.request === undefined ? '' : query.request)),
           persistent: !!query.persistent });
    return id;
  });
  define('QCefQueryCancel', function (id) {
    if (!queries.delete(id)) return;
    send({ k: 'cancel', id: id });
  });

)JS" + ClipboardScript::Source()
        + PopupScript::Source() + PointerScript::Source() + FocusScript::Source()
        + LockKeysScript::Source() + R"JS(
  define('__zumbraReceive', function (name, args) {
    if (name === ')JS"
        + ClipboardScript::kFillName + R"JS(') return clipboard.fill(args[0]);
    if (name === ')JS"
        + ClipboardScript::kPrimaryName + R"JS(') return clipboard.primary(args[0]);
    if (name === ')JS"
        + PopupScript::kPickName + R"JS(') return popups.pick(args[0]);
    if (name === ')JS"
        + PopupScript::kClosedName + R"JS(') return popups.closed();
    if (name === ')JS"
        + PickerScript::kValueName + R"JS(') return popups.value(args[0]);
    if (name === ')JS"
        + FocusScript::kSetName + R"JS(') return pageFocus.set(args[0], args[1]);
    if (name === ')JS"
        + LockKeysScript::kSetName + R"JS(') return lockKeys.set(args[0], args[1]);
    if (name !== 'QCefQuery#answer') return;
    const query = queries.get(args[1]);
    if (!query) return;
    if (args[2]) {
      if (!query.persistent) queries.delete(args[1]);
      if (query.onSuccess) query.onSuccess(args[3]);
    } else {
      queries.delete(args[1]);
      if (query.onFailure) query.onFailure(args[3], args[4]);
    }
  });

  if (window === window.top) {
    let last = null;
    const report = () => {
      const title = document.title;
      if (title === last) return;
      last = title;
      send({ k: 'title', title: title });
    };
    new MutationObserver(report).observe(document, { subtree: true, childList: true, characterData: true });
    document.addEventListener('DOMContentLoaded', report);
  }
)JS" + CaretReportScript::Source() + R"JS((send);
})();
)JS");
    return source;
}

} // namespace RendererScript
