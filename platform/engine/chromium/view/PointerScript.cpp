/*
 * Supplies a self-contained listener block that turns mouse moves into cursor and tooltip
 * messages. Both remembered values start as null, so the first move reports both, even "default"
 * and an empty title. The text test checks the rectangles of the text node found, because the
 * nearest caret position can belong to text the pointer is not over.
 */
#include "platform/engine/chromium/view/PointerScript.h"

namespace PointerScript {

// The block declares no names outside itself but needs `send` in scope where it is placed. A
// cursor value of "url(a.png) 4 4, pointer" is cut after its last comma and reported as "pointer".
const std::string& Source()
{
    static const std::string source = R"JS(
  (() => {
    const notText = new Set(['button', 'submit', 'reset', 'checkbox', 'radio', 'range', 'color', 'file',
      'image', 'hidden']);
    const editable = (el) => el.isContentEditable || el.localName === 'textarea'
      || (el.localName === 'input' && !notText.has(el.type));
    const overText = (x, y) => {
      const caret = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
      if (!caret || caret.startContainer.nodeType !== Node.TEXT_NODE) return false;
      const range = document.createRange();
      range.selectNodeContents(caret.startContainer);
      for (const r of range.getClientRects())
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return true;
      return false;
    };
    const cursorOf = (e, el) => {
      let cursor = getComputedStyle(el).cursor;
      if (cursor.includes('url(')) cursor = cursor.slice(cursor.lastIndexOf(',') + 1).trim();
      if (cursor === 'auto') cursor = editable(el) || overText(e.clientX, e.clientY) ? 'text' : 'default';
      return cursor;
    };
    const titleOf = (path) => {
      for (const node of path)
        if (node instanceof Element && node.hasAttribute('title')) return node.getAttribute('title');
      return '';
    };
    let cursor = null;
    let title = null;
    addEventListener('mousemove', (e) => {
      const path = e.composedPath();
      const el = path[0] instanceof Element ? path[0] : null;
      const nowCursor = el ? cursorOf(e, el) : 'default';
      if (nowCursor !== cursor) send({ k: 'cursor', cursor: (cursor = nowCursor) });
      const nowTitle = titleOf(path);
      if (nowTitle !== title) send({ k: 'tooltip', text: (title = nowTitle) });
    }, true);
    addEventListener('mouseout', (e) => {
      if (!e.relatedTarget) cursor = title = null;
    }, true);
  })();
)JS";
    return source;
}

} // namespace PointerScript
