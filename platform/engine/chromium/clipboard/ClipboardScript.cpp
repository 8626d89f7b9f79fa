/*
 * Holds the JavaScript that watches a page's copies, selections and pastes through capturing
 * listeners on window, and hands the desktop's text to the page. Three closure variables carry its
 * state: filling is set only while fill runs its own copy command, primary waits for the next
 * trusted paste, and lastPrimary stops the same selection from being reported twice. fill works
 * because execCommand fires the copy event before it returns: onCopy sees filling, puts that text
 * on the clipboard and stops the event. The finally block clears filling even if the command
 * throws.
 */
#include "platform/engine/chromium/clipboard/ClipboardScript.h"

namespace ClipboardScript {

// For a copy or cut, onCopy takes a snapshot of the selection first, because a cut or a page
// listener may change it afterwards. The listener named last then decides: if the page prevented
// the default, the data it set is reported, otherwise the snapshot. If a page listener stops the
// event, last never runs, and the zero timeout reports the snapshot and removes the leftover
// listener. The wrapped writeText and write report only once the engine's own promise has
// succeeded, so a refused write leaves the desktop's clipboard alone; write reads just the first
// item.
const std::string& Source()
{
    // For primary, null and an empty string differ: null lets the engine's own paste through,
    // while an empty string stops it and pastes nothing. The replacement paste event is untrusted,
    // so the same listener lets it pass, and the text is inserted only if no page listener cancels
    // it. The timeout after a middle mouseup clears a text that no paste used, so it cannot leak
    // into a later Ctrl+V. Lengths count UTF-16 units: a text of 150000 is cut to its first
    // 102400.
    static const std::string source = R"JS(
  const clipboard = (() => {
    const kMax = 102400;
    const cut = (s) => { s = String(s || ''); return s.length > kMax ? s.slice(0, kMax) : s; };
    const report = (sel, text, html) => send({ k: 'clip', sel: sel, text: cut(text), html: cut(html) });
    const kTextTypes = /^(text|search|url|tel)$/i;
    const isTextControl = (el) => !!el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && kTextTypes.test(el.type)));
    const deepActive = () => {
      let el = document.activeElement;
      while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
      return el;
    };
    // What a default copy takes: the text control's selection, or the
    // document's selection with its markup.
    const selected = (target) => {
      // A password is never copied, nor selected into PRIMARY.
      if (target && target.tagName === 'INPUT' && target.type === 'password') return null;
      if (isTextControl(target)) {
        const start = target.selectionStart, end = target.selectionEnd;
        return start === null || start === end ? null : { text: target.value.slice(start, end), html: '' };
      }
      const sel = document.getSelection();
      if (!sel || sel.isCollapsed || sel.rangeCount === 0) return null;
      const box = document.createElement('div');
      for (let i = 0; i < sel.rangeCount; ++i) box.appendChild(sel.getRangeAt(i).cloneContents());
      return { text: sel.toString(), html: box.innerHTML };
    };

    let filling = null; // the desktop's text while the engine's clipboard is filled
    const onCopy = (e) => {
      if (filling !== null) {
        e.clipboardData.setData('text/plain', filling);
        e.preventDefault();
        e.stopImmediatePropagation();
        return;
      }
      if (!e.isTrusted) return;
      const snapshot = selected(e.composedPath()[0]);
      let seen = false;
      // Runs after the page's own listeners: what they set is final then.
      const last = () => {
        seen = true;
        if (!e.defaultPrevented) {
          if (snapshot) report('clipboard', snapshot.text, snapshot.html);
          return;
        }
        const text = e.clipboardData.getData('text/plain'), html = e.clipboardData.getData('text/html');
        if (text || html) report('clipboard', text, html);
      };
      window.addEventListener(e.type, last, { once: true });
      setTimeout(() => {
        window.removeEventListener(e.type, last);
        // A page listener stopped the event: a default copy still happened.
        if (!seen && !e.defaultPrevented && snapshot) report('clipboard', snapshot.text, snapshot.html);
      }, 0);
    };
    window.addEventListener('copy', onCopy, true);
    window.addEventListener('cut', onCopy, true);

    if (window.Clipboard && Clipboard.prototype.writeText) {
      const writeText = Clipboard.prototype.writeText;
      Object.defineProperty(Clipboard.prototype, 'writeText', { writable: true, configurable: true,
        value: function (text) {
          const written = writeText.apply(this, arguments);
          const copy = String(text);
          written.then(() => report('clipboard', copy, ''), () => {});
          return written;
        } });
      const write = Clipboard.prototype.write;
      Object.defineProperty(Clipboard.prototype, 'write', { writable: true, configurable: true,
        value: function (items) {
          const written = write.apply(this, arguments);
          const item = items && items[0];
          const read = (type) => item && item.types.includes(type)
            ? item.getType(type).then((blob) => blob.text()) : Promise.resolve('');
          written.then(() => Promise.all([read('text/plain'), read('text/html')]))
            .then((texts) => { if (texts && (texts[0] || texts[1])) report('clipboard', texts[0], texts[1]); }, () => {});
          return written;
        } });
    }

    // A selection made by the person becomes the desktop's PRIMARY once the
    // mouse button or key that made it is released.
    let lastPrimary = null;
    document.addEventListener('selectionchange', () => { lastPrimary = null; });
    const notePrimary = (e) => {
      if (!e.isTrusted) return;
      setTimeout(() => {
        const s = selected(deepActive());
        if (!s || !s.text || s.text === lastPrimary) return;
        lastPrimary = s.text;
        report('primary', s.text, '');
      }, 0);
    };
    window.addEventListener('mouseup', notePrimary, true);
    window.addEventListener('keyup', notePrimary, true);

    // A middle click pastes the desktop's PRIMARY text, not the engine's own
    // selection: the engine's paste is stopped and one with that text (none
    // when there is none) takes its place.
    let primary = null;
    window.addEventListener('paste', (e) => {
      if (primary === null || !e.isTrusted) return;
      const text = primary;
      primary = null;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (!text) return;
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true, composed: true });
      if (e.composedPath()[0].dispatchEvent(paste)) document.execCommand('insertText', false, text);
    }, true);
    // The engine pastes right after the middle button's mouseup, if at all.
    window.addEventListener('mouseup', (e) => { if (e.button === 1) setTimeout(() => { primary = null; }, 0); }, true);

    return {
      fill: (text) => {
        filling = String(text);
        try { document.execCommand('copy'); } finally { filling = null; }
      },
      primary: (text) => { primary = String(text); },
    };
  })();
)JS";
    // The string is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    return source;
}

} // namespace ClipboardScript
