/*
 * Supplies one JavaScript function expression that watches a document's focus and caret and passes
 * what it finds to send. The listeners, on the window and document in the capture phase, call
 * schedule, which lets one report wait at a time. That report finds the focused element, going
 * down through open shadow roots, measures with fieldCaret for inputs and textareas or rangeCaret
 * for other editable content, and adds frameOffset. It sends nothing if the JSON equals the last
 * one. A frame that gives up the focus clears lastField and last, so it reports again when the
 * focus returns, under a new field number.
 */
#include "platform/engine/chromium/view/CaretReportScript.h"

namespace CaretReportScript {

// Text fields are measured, not changed: the text before the caret is laid
// out with a canvas in the field's font (wrapped at word ends in a
// textarea), so the page's DOM and its observers see nothing of it.
const std::string& Source()
{
    // The zero timeout lets a focusout and the focusin after it end in one report that sees the
    // final element. Where selectionEnd is null or throws, as for email and number inputs, the
    // caret is taken to be after the whole value. A line height of "normal" parses to 0, so a 16px
    // font gives 16 * 1.2 = 19.2, and a textarea caret in row 2 (the third) lies 38.4 below the
    // content top, less scrollTop. Pieces are measured without their trailing space, so a space
    // alone never wraps a line; a single word wider than the field stays on its row, and the clamp
    // keeps x inside the box.
    static const std::string source = R"JS(
(function (send) {
  const textTypes = new Set(['text', 'search', 'url', 'tel', 'email', 'number']);
  const px = (value) => parseFloat(value) || 0;
  const editable = (el) => {
    if (!el) return false;
    if (el instanceof HTMLInputElement) return textTypes.has(el.type) && !el.readOnly && !el.disabled;
    if (el instanceof HTMLTextAreaElement) return !el.readOnly && !el.disabled;
    return !!el.isContentEditable;
  };
  const focused = () => {
    let el = document.activeElement;
    while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
    return el;
  };
  let context = null;
  const measure = (style, text) => {
    if (!context) context = new OffscreenCanvas(1, 1).getContext('2d');
    context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    context.letterSpacing = style.letterSpacing === 'normal' ? '0px' : style.letterSpacing;
    return context.measureText(text).width;
  };
  const lineHeight = (style) => px(style.lineHeight) || px(style.fontSize) * 1.2;
  const fieldCaret = (el) => {
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    const left = box.left + px(style.borderLeftWidth) + px(style.paddingLeft);
    const top = box.top + px(style.borderTopWidth) + px(style.paddingTop);
    const height = lineHeight(style);
    let end = null;
    try { end = el.selectionEnd; } catch (e) { }
    const before = el.value.slice(0, end === null ? el.value.length : end);
    let x, y;
    if (el instanceof HTMLInputElement) {
      const inner = el.clientHeight - px(style.paddingTop) - px(style.paddingBottom);
      x = left + measure(style, before) - el.scrollLeft;
      y = top + Math.max(0, (inner - height) / 2);
    } else {
      const width = el.clientWidth - px(style.paddingLeft) - px(style.paddingRight);
      let row = 0;
      let line = '';
      before.split('\n').forEach((paragraph, i) => {
        if (i > 0) { row++; line = ''; }
        for (const piece of paragraph.split(/(?<=\s)/)) {
          if (line !== '' && measure(style, line + piece.trimEnd()) > width) { row++; line = piece; }
          else line += piece;
        }
      });
      x = left + measure(style, line) - el.scrollLeft;
      y = top + row * height - el.scrollTop;
    }
    x = Math.min(Math.max(x, box.left), box.right - 1);
    y = Math.min(Math.max(y, box.top), Math.max(box.top, box.bottom - height));
    return { x: x, y: y, w: 1, h: height };
  };
  const rangeCaret = (el) => {
    const selection = getSelection();
    if (selection && selection.rangeCount) {
      const range = selection.getRangeAt(0).cloneRange();
      range.collapse(false);
      const rects = range.getClientRects();
      const rect = rects.length ? rects[rects.length - 1] : range.getBoundingClientRect();
      if (rect.height > 0) return { x: rect.left, y: rect.top, w: Math.max(rect.width, 1), h: rect.height };
    }
    const style = getComputedStyle(el);
    const box = el.getBoundingClientRect();
    return { x: box.left + px(style.borderLeftWidth) + px(style.paddingLeft),
             y: box.top + px(style.borderTopWidth) + px(style.paddingTop), w: 1, h: lineHeight(style) };
  };
  // Where this frame's viewport lies in the top one (same-origin parents only).
  const frameOffset = () => {
    let x = 0, y = 0;
    try {
      for (let w = window; w !== w.top && w.frameElement; w = w.parent) {
        const owner = w.frameElement;
        const box = owner.getBoundingClientRect();
        const style = w.parent.getComputedStyle(owner);
        x += box.left + px(style.borderLeftWidth) + px(style.paddingLeft);
        y += box.top + px(style.borderTopWidth) + px(style.paddingTop);
      }
    } catch (e) { }
    return { x: x, y: y };
  };
  // Field names differ between documents, so a new page never continues
  // the old page's field.
  let field = Math.floor(Math.random() * 1e9);
  let lastField = null;
  let last = '';
  let queued = false;
  const report = () => {
    queued = false;
    const el = focused();
    // The frame that holds the focus reports; its parents stay quiet.
    if ((window !== window.top && !document.hasFocus())
        || (el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME'))) {
      lastField = null;
      last = '';
      return;
    }
    if (el !== lastField) { lastField = el; field++; }
    const message = { k: 'caret', e: editable(el), f: field };
    if (message.e) {
      const caret = el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? fieldCaret(el) : rangeCaret(el);
      const offset = frameOffset();
      message.x = Math.round(caret.x + offset.x);
      message.y = Math.round(caret.y + offset.y);
      message.w = Math.round(caret.w);
      message.h = Math.round(caret.h);
    }
    const text = JSON.stringify(message);
    if (text === last) return;
    last = text;
    send(message);
  };
  const schedule = () => {
    if (queued) return;
    queued = true;
    setTimeout(report, 0);
  };
  for (const type of ['focusin', 'focusout', 'input', 'keyup', 'mouseup', 'compositionupdate', 'compositionend',
                      'scroll', 'resize'])
    window.addEventListener(type, schedule, true);
  document.addEventListener('selectionchange', schedule, true);
  schedule();
})
)JS";
    // The text is built at the first call and lives until the program ends, so the reference stays
    // valid. It is an expression and not a call: nothing listens until the surrounding script
    // calls it with send, and that call also schedules a first report. A message with e false
    // carries no rectangle, so a reader must test e before x, y, w and h.
    return source;
}

} // namespace CaretReportScript
