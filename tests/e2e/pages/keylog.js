// What the person's keys and clicks do in this document, reported to the
// main client: each key press with its key, code and keyCode and the
// Shift, Control, CapsLock and NumLock states as getModifierState tells
// them (1 or 0), each mouse press with the same states, a field's value
// after each input, and where the focus goes. A frame's lines start with
// "frame ".
"use strict";

(function () {
  var where = window === window.top ? "" : "frame ";
  function states(e) {
    return ["Shift", "Control", "CapsLock", "NumLock"].map(function (key) {
      return e.getModifierState(key) ? "1" : "0";
    }).join("");
  }
  addEventListener("keydown", function (e) {
    host("log", where + "down " + e.key + " " + e.code + " " + e.keyCode + " " + states(e));
  }, true);
  addEventListener("mousedown", function (e) { host("log", where + "press " + states(e)); }, true);
  addEventListener("input", function (e) { host("log", where + "input " + e.target.id + " " + e.target.value); }, true);
  addEventListener("focusin", function (e) { host("log", where + "focus " + e.target.id); });
})();
