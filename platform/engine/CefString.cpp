// UTF-8 / UTF-16 / wide conversions of CefString.
#include "platform/engine/CefBase.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at s[i], advancing i; malformed input
// gives U+FFFD and skips one byte.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i)
{
    unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte tells how many continuation bytes follow: 0xC3 gives 1, 0xE2 gives 2, 0xF0
    // gives 3. A stray continuation byte such as 0x80 gives -1.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end of the input is refused here, which keeps the reads of s[i +
    // k] below within n.
    if (extra < 0 || i + extra >= n) {
        ++i;
        return kReplacement;
    }
    // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, leaving 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh
            // and may start a valid character.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = { 0, 0x80, 0x800, 0x10000 };
    // Refuses overlong forms, values beyond Unicode and surrogates. C0 80, for example, decodes to
    // 0, below the two-byte minimum of 0x80.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

// Writes one unit, or a surrogate pair from 0x10000 up: 0x1F600 less 0x10000 is 0xF600, which
// splits into D83D and DE00. cp must not exceed 0x10FFFF.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string FromUtf8(const char* s, size_t n)
{
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, and four bytes give two.
    out.reserve(n);
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n)
        AppendUtf16(out, DecodeUtf8(u, n, i));
    return out;
}

} // namespace

CefString::CefString(const std::string& utf8)
    : m_str(FromUtf8(utf8.data(), utf8.size()))
{
}

// Null gives an empty string; the text ends at the first zero byte, while the std::string
// constructor keeps embedded zeros.
CefString::CefString(const char* utf8)
    : m_str(utf8 ? FromUtf8(utf8, std::strlen(utf8)) : std::u16string())
{
}

CefString::CefString(const std::wstring& wide)
{
    for (wchar_t c : wide) {
        auto cp = static_cast<char32_t>(c);
        AppendUtf16(m_str, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
    }
}

CefString::CefString(const wchar_t* wide)
    : CefString(wide ? std::wstring(wide) : std::wstring())
{
}

namespace {

// Walks the UTF-16 text as code points; lone surrogates become U+FFFD.
template<class Sink> void ForEachCodePoint(const std::u16string& s, Sink sink)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            sink(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            // Steps over the low half, which would otherwise be reported again as a lone
            // surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            sink(kReplacement);
        } else {
            sink(c);
        }
    }
}

} // namespace

std::string CefString::ToString() const
{
    std::string out;
    out.reserve(m_str.size());
    ForEachCodePoint(m_str, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::wstring CefString::ToWString() const
{
    std::wstring out;
    ForEachCodePoint(m_str, [&](char32_t cp) { out.push_back(static_cast<wchar_t>(cp)); });
    return out;
}
