/*
 * Supplies script text that makes a page believe it lost or got the focus, through one flag that
 * set changes and the replaced hasFocus reads. A call that would not change the flag does nothing,
 * so the browser side's later word after a press or key fires no second focus event.
 */
#include "platform/engine/chromium/view/FocusScript.h"

namespace FocusScript {

const std::string& Source()
{
    // The flag changes before any event is fired, so a page's blur handler already sees hasFocus()
    // false. The element is saved before its blur, which would otherwise leave only the body to
    // remember.
    static const std::string source = R"JS(
  const pageFocus = (() => {
    let blurred = false;
    let saved = null;
    let pressed = false;
    const realHasFocus = Document.prototype.hasFocus;
    Object.defineProperty(Document.prototype, 'hasFocus', {
      value: function hasFocus() { return !blurred && realHasFocus.call(this); },
      writable: true, configurable: true, enumerable: false,
    });
    const set = (focused, restore) => {
      if (!!focused !== blurred) return;
      blurred = !focused;
      if (blurred) {
        pressed = false;
        saved = document.activeElement;
        if (saved && saved !== document.body) saved.blur();
        window.dispatchEvent(new FocusEvent('blur'));
      } else {
        const element = saved;
        saved = null;
        if (restore && !pressed && element && element.isConnected && element !== document.body)
          element.focus({ preventScroll: true });
        window.dispatchEvent(new FocusEvent('focus'));
      }
    };
    // Input reaches only the window that has the keyboard, so a press or a
    // key in a blurred page brings the focus back before its own default
    // action (the browser side says so too, but a moment later).
    addEventListener('mousedown', (e) => {
      pressed = true;
      if (e.isTrusted) set(true, false);
    }, true);
    addEventListener('keydown', (e) => { if (e.isTrusted) set(true, true); }, true);
    return { set };
  })();
)JS";
    return source;
}

} // namespace FocusScript
