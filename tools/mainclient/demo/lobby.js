// The lobby panel's side of the host API: every button calls a host
// function through window.QCefClient.invokeMethod(name, ...args); the
// answers come back as scripts the main client runs in the page.
"use strict";

var lobby = (function () {
  var hasHost = !!(window.QCefClient && window.QCefClient.invokeMethod);
  document.getElementById("host-state").textContent =
    hasHost ? "inside the web process" : "no host: open this page in the web process";

  function show(text) {
    var item = document.createElement("li");
    item.textContent = text;
    var list = document.getElementById("calls");
    list.insertBefore(item, list.firstChild);
  }

  function call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    show(name + "(" + args.map(function (a) { return JSON.stringify(a); }).join(", ") + ")");
    if (hasHost)
      window.QCefClient.invokeMethod.apply(window.QCefClient, [name].concat(args));
  }

  // One call of each function that the web process relays as an event,
  // with arguments a main client can recognise. "log" goes the second
  // road, window.javascript_callfunc.
  var relayed = [
    ["onnewwindow", 800, 600, 30, "http://example.test/news", 2],
    ["js_newwindow", 0, 640, 480, 30, "http://example.test/child", 1],
    ["js_callback_notify", "ready", "{\"room\":3}"],
    ["slotLikeResult"],
    ["slotReportResult", 12],
    ["onupdatechenjiu", 5],
    ["onresetheadfinish", 1],
    ["js_openbag", 2, "potion"],
    ["js_loginres", "login ok"],
    ["js_getsystemtime"],
    ["js_getgameresult"],
    ["js_showreportwnd", 500, 400, 28, "http://example.test/report", "9007199254740993"],
    ["slotAddFriend", 42, "Mira"],
    ["slotReportPlayer", 43],
    ["slotLikePlayer", 44],
    ["js_entergame", 3],
    ["js_getgametypeid"],
    ["js_getgamesourcetype"],
    ["js_gamevedionum", 6],
    ["js_gameismatch", 1],
    ["js_gameisnormal", 0],
    ["js_gameisseason", 1],
    ["js_getgametimelen", 1800],
    ["js_quickgame"],
    ["js_creategame"],
    ["js_matchgame"],
    ["js_normalgame"],
    ["js_seasongame"]
  ];

  function sendEveryCall() {
    relayed.forEach(function (entry) { call.apply(null, entry); });
    show("log(\"every call sent\") by javascript_callfunc");
    if (window.javascript_callfunc)
      window.javascript_callfunc("log", "every call sent");
  }

  return { call: call, sendEveryCall: sendEveryCall, log: function (text) { call("log", text); } };
})();

// Called by the main client (CMD_SRV_RUN_SCRIPT) to answer "js_entergame".
function onEnterGameAnswer(text) {
  document.getElementById("answer").textContent = "main client says: " + text;
  lobby.log("answer seen: " + text);
}

// Called by the web process to answer "js_getcurtime".
function web_getservertime(seconds) {
  var when = new Date(Number(seconds) * 1000);
  document.getElementById("servertime").textContent = "server time " + seconds + " (" + when.toISOString() + ")";
  lobby.log("servertime=" + seconds);
}
