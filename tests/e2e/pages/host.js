// The test pages' side of the host API: calls go to the web process through
// window.QCefClient.invokeMethod; answers come back as scripts the main
// client runs in the page.
"use strict";

function host(name) {
  var args = Array.prototype.slice.call(arguments);
  window.QCefClient.invokeMethod.apply(window.QCefClient, args);
}

// The main client's answer to a page call, reported back so the test sees
// that the page got it.
function answer(text) {
  document.getElementById("answer").textContent = text;
  host("log", "answer seen: " + text);
}

// Reports the page's size once it is width x height, or whatever it is
// after five seconds.
function reportSizeWhen(width, height) {
  var start = Date.now();
  (function check() {
    if ((innerWidth === width && innerHeight === height) || Date.now() - start > 5000)
      host("log", "size " + innerWidth + "x" + innerHeight);
    else
      setTimeout(check, 50);
  })();
}
