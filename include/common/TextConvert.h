// Conversions between the three text encodings the program meets: UTF-16
// (std::u16string, the "wide" text), UTF-8 and the ANSI code page. None fails
// loudly; a text that cannot be converted at all gives an empty string, a
// character the target lacks becomes '?' (narrow) or U+FFFD (wide). Every
// conversion stops at the source's first NUL.
//
// The ANSI code page is the one named by ZUMBRA_ANSI_CODEPAGE (an iconv name
// such as "CP936" or "GBK", or a bare number such as "936" meaning "CP936"),
// read once; without it, or when iconv does not know it, the codeset of the
// environment's locale (LC_ALL, LC_CTYPE, LANG), e.g. "UTF-8".
#pragma once

#include <string>
#include <string_view>

std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
std::string AnsiToUtf8(std::string_view text);

// The same conversions for a code page named explicitly (an iconv name).
std::u16string CodePageToWide(std::string_view text, const std::string& strCodePage);
std::string WideToCodePage(std::u16string_view text, const std::string& strCodePage);

// The iconv name of the ANSI code page in use.
const std::string& AnsiCodePage();
