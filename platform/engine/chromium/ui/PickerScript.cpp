/*
 * Supplies the JavaScript that replaces Chromium's pickers for date, time, month and colour
 * inputs. Time and month inputs become lists computed in the script and sent with report, while
 * the other types send a picker request with the input's value, limits, step and language. The
 * input being served is kept in open; a picker's result comes back through the returned value
 * function, which sets the input or, for datetime-local, goes on to a list of times. The text
 * declares pickers and relies on open, report, send, place and set from the script it is put into.
 */
#include "platform/engine/chromium/ui/PickerScript.h"

namespace PickerScript {

// Inside the script, show is reached by a primary click on the indicator or anywhere on a colour
// input, by Alt+Down or F4, and by showPicker during user activation. The click and key listeners
// run in the capture phase and cancel the default action, which keeps Chromium's picker shut.
// Other clicks and keys go to replaceNative: its zero timeout lets the default action finish
// before :open is tested, and quiet hides the blur and focus that close the native picker. With a
// 13 pixel font the indicator counts as 23.6 pixels wide.
const std::string& Source()
{
    // Times are spaced by the smallest multiple of the step that reaches 900 seconds: step 60
    // gives 900, step 3600 stays 3600, and step 7 gives 903, which is no whole minute, so seconds
    // are shown. Months count as year * 12 + month - 1, so 2024-03 is 24290 and divides back to
    // 2024 and 3; without limits the list runs 60 months either way. Labels are formatted in UTC,
    // as the dates are built, so none slips into a neighbouring month. The raw string keeps the
    // backslashes of the regular expressions as written.
    static const std::string source = R"JS(
    const pickers = (() => {
      const kCalendarTypes = ['date', 'week', 'datetime-local'];
      const kTypes = kCalendarTypes.concat(['time', 'month', 'color']);
      const isPickerInput = (el) => el instanceof HTMLInputElement && kTypes.includes(el.type) && !el.disabled && !el.readOnly;
      const langOf = (el) => { const l = el.closest('[lang]'); return (l && l.lang) || navigator.language || ''; };
      const seconds = (text) => {
        const m = /^(\d\d):(\d\d)(?::(\d\d)(?:\.\d+)?)?$/.exec(text || '');
        return m ? (+m[1]) * 3600 + (+m[2]) * 60 + (+(m[3] || 0)) : null;
      };
      const clock = (s, withSeconds) => {
        const two = (n) => String(n).padStart(2, '0');
        return two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60) + (withSeconds ? ':' + two(s % 60) : '');
      };
      const list = (el, items, values, current) => {
        open = { el: el, kind: 'value', values: values };
        const exact = values.indexOf(current);
        report('select', items.map((t) => ({ t: t, d: false, g: false })), exact, el);
      };
      // A time input's times, or a datetime-local's on the day it was given.
      const times = (el, day) => {
        const step = Number(el.step) > 0 ? Math.round(Number(el.step)) : 60;
        const every = step * Math.max(1, Math.ceil(900 / step));
        const min = seconds(el.min) || 0, max = seconds(el.max) === null ? 86399 : seconds(el.max);
        const withSeconds = every % 60 !== 0, items = [];
        for (let s = min; s <= max && items.length < 1000; s += every) items.push(clock(s, withSeconds));
        if (!day) return list(el, items, items, el.value);
        const time = el.value.split('T')[1] || '';
        list(el, items, items.map((t) => day + 'T' + t), day + 'T' + time);
        open.fallback = day + 'T' + (time || '00:00');
      };
      const months = (el) => {
        const parse = (text) => { const m = /^(\d{4,})-(\d\d)$/.exec(text || ''); return m ? (+m[1]) * 12 + (+m[2]) - 1 : null; };
        const now = new Date(), here = parse(el.value) === null ? now.getFullYear() * 12 + now.getMonth() : parse(el.value);
        const first = parse(el.min) === null ? here - 60 : parse(el.min), last = parse(el.max) === null ? here + 60 : parse(el.max);
        const format = new Intl.DateTimeFormat(langOf(el) || undefined, { year: 'numeric', month: 'long', timeZone: 'UTC' });
        const items = [], values = [];
        for (let m = Math.max(first, here - 500); m <= last && values.length < 1000; ++m) {
          const y = Math.floor(m / 12), month = m % 12 + 1;
          values.push(String(y).padStart(4, '0') + '-' + String(month).padStart(2, '0'));
          items.push(format.format(new Date(Date.UTC(y, month - 1, 1))));
        }
        list(el, items, values, el.value);
      };
      const show = (el) => {
        if (el.type === 'time') return times(el);
        if (el.type === 'month') return months(el);
        open = { el: el, kind: 'picker', values: [] };
        send(Object.assign({ k: 'popup', kind: 'picker', type: el.type, value: el.value, min: el.min, max: el.max, step: el.step,
                             lang: langOf(el) }, place(el)));
      };
      // The picker indicator sits at the end of the content box.
      const onIndicator = (el, e) => {
        const r = el.getBoundingClientRect(), cs = getComputedStyle(el);
        const size = (parseFloat(cs.fontSize) || 13) * 1.2 + 8;
        if (cs.direction === 'rtl') {
          const start = r.left + parseFloat(cs.borderLeftWidth) + parseFloat(cs.paddingLeft);
          return e.clientX < start + size;
        }
        const end = r.right - parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingRight);
        return e.clientX > end - size;
      };
      // Chromium's own picker, if it opened after all (Space or Enter on the
      // focused indicator, a click the geometry above missed), is closed by
      // a blur the page does not hear of, and ours shows instead.
      let quiet = false;
      for (const type of ['blur', 'focusout', 'focus', 'focusin'])
        window.addEventListener(type, (e) => { if (quiet) e.stopImmediatePropagation(); }, true);
      const replaceNative = (el) => setTimeout(() => {
        if (!el.matches(':open')) return;
        quiet = true;
        try { el.blur(); el.focus(); } finally { quiet = false; }
        show(el);
      }, 0);
      document.addEventListener('click', (e) => {
        const el = e.target;
        if (!e.isTrusted || e.button !== 0 || !isPickerInput(el)) return;
        if (el.type !== 'color' && !onIndicator(el, e)) return replaceNative(el);
        e.preventDefault();
        el.focus();
        show(el);
      }, true);

      document.addEventListener('keydown', (e) => {
        const el = e.target;
        if (!e.isTrusted || !isPickerInput(el) || el.type === 'color') return;
        if (!((e.altKey && e.key === 'ArrowDown') || e.key === 'F4')) return replaceNative(el);
        e.preventDefault();
        show(el);
      }, true);
      const nativeShowPicker = HTMLInputElement.prototype.showPicker;
      if (nativeShowPicker) {
        HTMLInputElement.prototype.showPicker = function showPicker() {
          if (!(this instanceof HTMLInputElement) || !kTypes.includes(this.type)) return nativeShowPicker.call(this);
          if (this.disabled || this.readOnly)
            throw new DOMException('HTMLInputElement::showPicker() cannot be used on immutable controls.', 'InvalidStateError');
          if (!navigator.userActivation.isActive)
            throw new DOMException('HTMLInputElement::showPicker() requires a user gesture.', 'NotAllowedError');
          show(this);
        };
      }
      // The calendar's day; a datetime-local goes on to its time.
      const value = (text) => {
        if (!open || open.kind !== 'picker' || typeof text !== 'string') return;
        const el = open.el;
        open = null;
        if (el.type === 'datetime-local') return times(el, text.split('T')[0]);
        set(el, text);
      };
      return { value: value };
    })();
)JS";
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return source;
}

} // namespace PickerScript
