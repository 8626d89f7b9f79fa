// The page side of the pickers of date, time and colour inputs, a part of
// the pop-up script that runs inside its closure (it uses its `open`,
// `report`, `place`, `fire` and `send`). Headless Chromium shows no picker
// of its own (the one it opens is invisible and takes the keys), so the
// script keeps it closed and asks the layer instead: a click on a date-like
// input's picker indicator, Alt+Down or F4 in it, a click on a colour input
// (Space and Enter click it), and showPicker() (with the user activation it
// asks for); should Chromium's own open all the same (Space on the focused
// indicator), a blur the page does not hear of closes it and the layer's
// opens instead. Date, week and datetime-local inputs and colour inputs report
// {k: "popup", kind: "picker", type, value, min, max, step, lang, x, y, w,
// h, px, rtl}; time and month inputs report a list of times (at the input's step,
// at least a quarter of an hour, within min and max) or of months (in the
// page's language) as a select does. The layer's value goes in with
// `pickers.value(text)`, which fires input and change when it changed; a
// datetime-local's day goes on to the list of its times, and dismissing
// that list keeps the day with the time it had.
#pragma once

#include <string>

namespace PickerScript {

const std::string& Source();
constexpr char kValueName[] = "popup#value";

} // namespace PickerScript
