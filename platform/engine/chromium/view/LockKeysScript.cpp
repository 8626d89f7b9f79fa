/*
 * Wraps getModifierState on key and mouse events so that trusted ones answer the two lock names
 * from closure variables, which change through the returned set().
 */
#include "platform/engine/chromium/view/LockKeysScript.h"

namespace LockKeysScript {

// The text is built once and shared by reference. In set(), anything but a strict true counts as
// off.
const std::string& Source()
{
    // `apply` is the renderer script's own Reflect.apply, taken before any
    // page script could replace it.
    static const std::string source = R"JS(
  const lockKeys = (() => {
    let capsLock = false;
    let numLock = false;
    for (const proto of [KeyboardEvent.prototype, MouseEvent.prototype]) {
      const real = proto.getModifierState;
      Object.defineProperty(proto, 'getModifierState', {
        value: function getModifierState(key) {
          const made = apply(real, this, [key]); // throws for what is no such event
          if (!this.isTrusted) return made;
          return key === 'CapsLock' ? capsLock : key === 'NumLock' ? numLock : made;
        },
        writable: true, configurable: true, enumerable: false,
      });
    }
    return { set(caps, num) { capsLock = caps === true; numLock = num === true; } };
  })();
)JS";
    return source;
}

} // namespace LockKeysScript
