// UTF-16 <-> UTF-8 for the layer's own needs (window names, clipboard text,
// input-method text).
// The layer stands alone, so it does not use the project's text helpers.
#pragma once

#include <string>

namespace winx {

std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const std::u16string& text);
// The code points of a UTF-8 text; each invalid byte becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& text);
// Appends the UTF-16 form of one code point.
void AppendUtf16(std::u16string& out, char32_t codePoint);

} // namespace winx
