#include "platform/engine/chromium/view/LockKeysScript.h"

namespace LockKeysScript {

const std::string& Source()
{
    static const std::string source = R"JS(
  const lockKeys = (() => {
    const on = { CapsLock: false, NumLock: false };
    for (const proto of [KeyboardEvent.prototype, MouseEvent.prototype]) {
      const real = proto.getModifierState;
      Object.defineProperty(proto, 'getModifierState', {
        value: function getModifierState(key) {
          if (this.isTrusted && Object.prototype.hasOwnProperty.call(on, key)) return on[key];
          return real.call(this, key);
        },
        writable: true, configurable: true, enumerable: false,
      });
    }
    return { set(capsLock, numLock) { on.CapsLock = !!capsLock; on.NumLock = !!numLock; } };
  })();
)JS";
    return source;
}

} // namespace LockKeysScript
