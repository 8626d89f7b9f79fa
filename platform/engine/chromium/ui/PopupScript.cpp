/*
 * Builds the script that reports a page element's choices and writes the answer back. Its shared
 * state is `open`, the one pop-up now showing: the element, its kind and `values`, which runs
 * parallel to the reported items and turns an item's position into an option index or a
 * suggestion's text. Page events fill `open` and send the report; afterwards pick(index) applies a
 * choice, or closed() drops it. An index that arrives when nothing is open, or that lies outside
 * `values`, is ignored.
 */
#include "platform/engine/chromium/ui/PopupScript.h"

#include "platform/engine/chromium/ui/PickerScript.h"

namespace PopupScript {

// A select's headings take a place in the list but have no option index, so they hold -1 in
// `values`. One plain option followed by a group of two gives [0, -1, 1, 2]: selectedIndex 2 is
// reported as item 3, pick(3) turns back into option 2, and pick(1) closes the list without
// changing anything. Items are cut at 1000 while `values` is not, which leaves the positions of
// the reported ones unchanged.
const std::string& Source()
{
    // The listeners ignore events that page script made, and so also the input event that fire()
    // dispatches, which would otherwise bring the suggestions up again after a pick. Cancelling
    // mousedown also cancels the focus change, hence the explicit focus(). pick() clears `open`
    // before it fires, because the page's handlers run inside that call. place() adds each frame's
    // offset and border: an element at 10 in a frame at 100 with a 2-pixel border is reported at
    // 112.
    static const std::string source = std::string(R"JS(
  const popups = (() => {
    const kMaxItems = 1000;
    const kMaxText = 200;
    let open = null; // { el, kind, values }
    const text = (s) => { s = String(s || ''); return s.length > kMaxText ? s.slice(0, kMaxText) : s; };
    // The element's box in the top document's viewport, through the
    // same-origin frames above it.
    const place = (el) => {
      const r = el.getBoundingClientRect();
      let x = r.left, y = r.top;
      try {
        for (let w = window; w !== w.top && w.frameElement; w = w.parent) {
          const f = w.frameElement, fr = f.getBoundingClientRect();
          x += fr.left + f.clientLeft;
          y += fr.top + f.clientTop;
        }
      } catch (e) { /* a frame of another origin: its own box only */ }
      const cs = getComputedStyle(el);
      return { x: Math.round(x), y: Math.round(y), w: Math.round(r.width), h: Math.round(r.height),
               px: Math.round(parseFloat(cs.fontSize) || 13), rtl: cs.direction === 'rtl' };
    };
    const report = (kind, items, sel, el) =>
      send(Object.assign({ k: 'popup', kind: kind, items: items.slice(0, kMaxItems), sel: sel }, place(el)));
    const close = () => { if (open) { open = null; send({ k: 'popup', kind: 'close' }); } };
    const fire = (el) => {
      el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    };
    const set = (el, value) => {
      if (el.value === value) return;
      el.value = value;
      fire(el);
    };

    const isPicker = (el) => el instanceof HTMLSelectElement && !el.multiple && el.size <= 1 && !el.disabled;
    const openSelect = (el) => {
      const items = [], values = [];
      const add = (o, group) => {
        items.push({ t: text(o.label || o.text), d: o.disabled || !!(group && group.disabled), g: false });
        values.push(o.index);
      };
      for (const child of el.children) {
        if (child instanceof HTMLOptGroupElement) {
          items.push({ t: text(child.label), d: true, g: true });
          values.push(-1);
          for (const o of child.children) if (o instanceof HTMLOptionElement) add(o, child);
        } else if (child instanceof HTMLOptionElement) {
          add(child, null);
        }
      }
      open = { el: el, kind: 'select', values: values };
      report('select', items, values.indexOf(el.selectedIndex), el);
    };
    document.addEventListener('mousedown', (e) => {
      const el = e.target instanceof Element ? e.target.closest('select') : null;
      if (!e.isTrusted || e.button !== 0 || !el || !isPicker(el)) return;
      e.preventDefault();
      el.focus();
      openSelect(el);
    }, true);

    const suggest = (el) => {
      const typed = el.value.toLowerCase(), items = [], values = [];
      for (const o of el.list ? el.list.options : []) {
        if (o.disabled || (typed && !o.value.toLowerCase().includes(typed)) || o.value === el.value) continue;
        items.push({ t: text(o.label && o.label !== o.value ? o.value + '  ' + o.label : o.value), d: false, g: false });
        values.push(o.value);
      }
      if (items.length === 0) return close();
      open = { el: el, kind: 'list', values: values };
      report('list', items, -1, el);
    };
    const isSuggesting = (el) => el instanceof HTMLInputElement && !!el.list && !el.readOnly && !el.disabled;
    document.addEventListener('input', (e) => { if (e.isTrusted && isSuggesting(e.target)) suggest(e.target); }, true);
    document.addEventListener('focusout', (e) => { if (open && open.kind === 'list' && e.target === open.el) close(); }, true);

    document.addEventListener('keydown', (e) => {
      const el = e.target;
      if (!e.isTrusted) return;
      if (isPicker(el) && ((e.altKey && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) || e.key === 'F4' || e.key === ' ')) {
        e.preventDefault();
        openSelect(el);
        return;
      }
      if (isSuggesting(el) && e.key === 'ArrowDown' && (!open || open.el !== el)) suggest(el);
    }, true);

    const pick = (index) => {
      if (!open || !Number.isInteger(index) || index < 0 || index >= open.values.length) return;
      const { el, kind, values } = open;
      open = null;
      send({ k: 'popup', kind: 'close' });
      if (kind === 'select') {
        if (values[index] < 0 || el.selectedIndex === values[index]) return;
        el.selectedIndex = values[index];
        fire(el);
      } else {
        set(el, values[index]);
      }
    };
    // A list dismissed after a first step (a datetime-local's day) keeps what that step chose.
    const closed = () => {
      const was = open;
      open = null;
      if (was && was.fallback) set(was.el, was.fallback);
    };
)JS") + PickerScript::Source()
        + R"JS(
    return { pick: pick, value: pickers.value, closed: closed };
  })();
)JS";
    // The picker text is joined in ahead of the closure's return, which reads `pickers.value`. The
    // string is built on the first call and lives until the program ends, so callers may keep the
    // reference.
    return source;
}

} // namespace PopupScript
