/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page through iconv. Each public function
 * ends in NarrowToWide or WideToNarrow, which cut the source at its first NUL, fetch this thread's
 * converter for the pair of encodings and translate between char16_t units and little-endian byte
 * pairs. The ANSI code page is chosen at the first call that needs it and then stays fixed for the
 * process.
 */
#include "common/TextConvert.h"

#include "common/IconvConverter.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// The byte order is named because plain "UTF-16" would let iconv write a byte order mark in front
// of the text.
const std::string WIDE = "UTF-16LE";
const std::string WIDE_REPLACEMENT = std::string("\xFD\xFF", 2); // U+FFFD, little-endian

bool CodePageIsKnown(const std::string& strName)
{
    iconv_t cd = iconv_open(WIDE.c_str(), strName.c_str());
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

std::string LocaleCodeset()
{
    // The empty name reads the environment without changing the process's own locale, which other
    // code may depend on.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        return nl_langinfo(CODESET);
    // The codeset is copied into a string before freelocale, since the returned pointer may not
    // outlive the locale.
    std::string strCodeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return strCodeset;
}

std::string ChooseAnsiCodePage()
{
    if (const char* value = std::getenv("ZUMBRA_ANSI_CODEPAGE"); value && *value) {
        std::string strName = value;
        bool bAllDigits = true;
        // isdigit is defined only for unsigned char values and EOF, hence the type of c.
        for (unsigned char c : strName)
            bAllDigits = bAllDigits && std::isdigit(c);
        // "936" becomes "CP936", while "GBK" contains letters and is tried as it stands.
        if (bAllDigits)
            strName = "CP" + strName;
        if (CodePageIsKnown(strName))
            return strName;
    }
    return LocaleCodeset();
}

// Each thread keeps its own open converters (iconv state is not shared).
CIconvConverter& Converter(const std::string& strTo, const std::string& strFrom)
{
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<CIconvConverter>> converters;
    // A new pair of encodings gives a null slot, filled once below. The returned reference belongs
    // to this thread and ends with it, so it must not be handed to another thread.
    auto& slot = converters[{ strTo, strFrom }];
    if (!slot) {
        const bool bFromWide = strFrom == WIDE;
        const bool bToWide = strTo == WIDE;
        // The replacement has to be in the target's own encoding: FD FF for UTF-16LE, EF BF BD for
        // UTF-8, a question mark for other code pages.
        std::string strReplacement = bToWide ? WIDE_REPLACEMENT : (strTo == "UTF-8" ? "\xEF\xBF\xBD" : "?");
        slot = std::make_unique<CIconvConverter>(bToWide || strTo == "UTF-8" ? strTo : strTo + "//TRANSLIT",
            strFrom, bFromWide ? 2 : 1, std::move(strReplacement));
    }
    return *slot;
}

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::u16string_view UpToNul(std::u16string_view text)
{
    return text.substr(0, text.find(u'\0'));
}

std::u16string NarrowToWide(std::string_view text, const std::string& strFrom)
{
    const std::string bytes = Converter(WIDE, strFrom).Convert(UpToNul(text));
    std::u16string result(bytes.size() / 2, u'\0');
    // The bytes 2D 4E give 0x4E2D. Without the casts to uint8_t a byte from 0x80 up could be
    // sign-extended and spoil the other half of the unit.
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(
            static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return result;
}

std::string WideToNarrow(std::u16string_view text, const std::string& strTo)
{
    const std::u16string_view source = UpToNul(text);
    std::string bytes(source.size() * 2, '\0');
    for (size_t i = 0; i < source.size(); ++i) {
        bytes[2 * i] = static_cast<char>(source[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(source[i] >> 8);
    }
    // The ANSI target's transliteration suffix is added by Converter.
    return Converter(strTo, WIDE).Convert(bytes);
}

} // namespace

const std::string& AnsiCodePage()
{
    // A function-local static is set up once even when several threads call at the same time;
    // later changes to the environment have no effect.
    static const std::string strCodePage = ChooseAnsiCodePage();
    return strCodePage;
}

std::u16string CodePageToWide(std::string_view text, const std::string& strCodePage)
{
    return NarrowToWide(text, strCodePage);
}

std::string WideToCodePage(std::u16string_view text, const std::string& strCodePage)
{
    return WideToNarrow(text, strCodePage);
}

std::u16string AnsiToWide(std::string_view text)
{
    return NarrowToWide(text, AnsiCodePage());
}

std::string WideToAnsi(std::u16string_view text)
{
    return WideToNarrow(text, AnsiCodePage());
}

std::u16string Utf8ToWide(std::string_view text)
{
    return NarrowToWide(text, "UTF-8");
}

std::string WideToUtf8(std::u16string_view text)
{
    return WideToNarrow(text, "UTF-8");
}

std::string AnsiToUtf8(std::string_view text)
{
    return WideToUtf8(AnsiToWide(text));
}
