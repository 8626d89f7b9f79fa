// Puts a UTF-16 text on the system clipboard; does nothing when the
// clipboard cannot be opened. The clipboard is held only for the call.
#pragma once

#include <string>

bool SetClipboardText(const std::u16string& text);
