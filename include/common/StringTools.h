// Wide-string tools shared by every part: case-insensitive comparison,
// trimming of white space, splitting and replacing. Case folding covers the
// ASCII letters only, like the C runtime's wide functions in the "C" locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

char16_t ToLowerAscii(char16_t c);
std::u16string ToLowerAscii(std::u16string_view text);

// Negative, zero or positive like _wcsicmp; zero means equal ignoring case.
int CompareNoCase(std::u16string_view left, std::u16string_view right);

bool IsTrimSpace(char16_t c);
// A copy without leading and trailing white space (the 27-character set).
std::u16string TrimString(std::u16string_view text);

// Pieces between separators (and U+0001 characters), each trimmed; empty
// pieces are kept, so an empty text gives one empty piece.
std::vector<std::u16string> SplitString(std::u16string_view text, std::u16string_view separator);

// Replaces every occurrence of find from nStart on; the inserted text is not searched again.
void ReplaceAll(
    std::u16string& text, std::u16string_view find, std::u16string_view replacement, size_t nStart);
