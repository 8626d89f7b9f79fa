/*
 * Splits the bytes of a profile file into lines, looks entries up in them and edits them without
 * re-encoding the rest. Parse settles the encoding first, because later steps compare and cut in
 * its unit size, then records the lines as offsets and lengths into m_bytes. Find and Set take the
 * same path: FindSection picks the header, SectionEnd bounds the section, and Interpret reads the
 * lines between. Set leaves new bytes in a line's rewritten member, which Raw prefers over
 * m_bytes, and Serialize joins the Raw lines again.
 */
#include "common/IniDocument.h"

#include "common/StringTools.h"
#include "common/TextConvert.h"

#include <cstdint>

namespace {

constexpr std::string_view BOM_UTF16LE = "\xFF\xFE";
constexpr std::string_view BOM_UTF16BE = "\xFE\xFF";
constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";

// The result is a view into the argument's characters, so the string behind it must outlive it.
// Text of nothing but blanks gives an empty view.
std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsTrimSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string_view WithoutCr(std::u16string_view line)
{
    if (!line.empty() && line.back() == u'\r')
        line.remove_suffix(1);
    return line;
}

// One pair of matching double or single quotes around a value goes.
std::u16string_view Unquoted(std::u16string_view value)
{
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::u16string_view DefaultedSection(std::u16string_view section)
{
    return section.empty() ? u"Base" : section;
}

} // namespace

CIniDocument CIniDocument::Parse(std::string bytes)
{
    CIniDocument document;
    document.m_bytes = std::move(bytes);
    std::string_view all = document.m_bytes;
    if (all.empty() || all.substr(0, 2) == BOM_UTF16LE) {
        document.m_encoding = Encoding::Utf16Le;
        document.m_nBodyStart = all.empty() ? 0 : 2;
    } else if (all.substr(0, 2) == BOM_UTF16BE) {
        document.m_encoding = Encoding::Utf16Be;
        document.m_nBodyStart = 2;
    } else if (all.substr(0, 3) == BOM_UTF8) {
        document.m_encoding = Encoding::Utf8WithBom;
        document.m_nBodyStart = 3;
    } else {
        document.m_encoding = Encoding::Ansi;
    }
    // Lines end at a line-feed unit. A stray odd byte at the end of a UTF-16
    // file is no character: it is dropped, so what follows stays aligned.
    const size_t nUnit = document.UnitSize();
    const std::string newline = document.Unit('\n');
    size_t nStart = document.m_nBodyStart;
    size_t nPos = nStart;
    if ((document.m_bytes.size() - nStart) % nUnit != 0) {
        document.m_bytes.pop_back();
        // The earlier view still counts the dropped byte, so it is taken again.
        all = document.m_bytes;
    }
    // Stepping by whole units keeps a 0A byte inside a UTF-16 character from ending a line: in
    // UTF-16LE, U+0A41 is stored as 41 0A, which does not match 0A 00.
    while (nPos + nUnit <= all.size()) {
        if (all.compare(nPos, nUnit, newline) == 0) {
            document.m_lines.push_back({ nStart, nPos - nStart, std::nullopt });
            nStart = nPos + nUnit;
            document.m_bFinalNewline = true;
        }
        nPos += nUnit;
    }
    // Bytes after the last line feed make a last line without one: "a\nb" gives two lines and no
    // final newline, "a\n" gives one line and a final newline.
    if (nStart < all.size()) {
        document.m_lines.push_back({ nStart, all.size() - nStart, std::nullopt });
        document.m_bFinalNewline = false;
    }
    // The first line that is not empty sets the style for inserted lines. Without such a line
    // m_bCrlf keeps its default, so an empty file is filled with CR LF line ends.
    for (const Line& line : document.m_lines) {
        if (line.nLength > 0) {
            document.m_bCrlf = document.EndsWithCr(line);
            break;
        }
    }
    return document;
}

std::string CIniDocument::Serialize() const
{
    // The mark that was read goes back unchanged. Nothing was read for an ANSI file or an empty
    // one, and of these two just the empty one is UTF-16LE and gains a mark.
    std::string bytes(m_bytes.substr(0, m_nBodyStart));
    if (bytes.empty())
        bytes = m_encoding == Encoding::Utf16Le ? BOM_UTF16LE : "";
    const std::string newline = Unit('\n');
    for (size_t i = 0; i < m_lines.size(); ++i) {
        bytes += Raw(m_lines[i]);
        if (i + 1 < m_lines.size() || m_bFinalNewline)
            bytes += newline;
    }
    return bytes;
}

// The view points into m_bytes or into the line's own new bytes, so it must not be kept across a
// change to that line or to m_lines.
std::string_view CIniDocument::Raw(const Line& line) const
{
    if (line.rewritten)
        return *line.rewritten;
    return std::string_view(m_bytes).substr(line.nOffset, line.nLength);
}

size_t CIniDocument::UnitSize() const
{
    return m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be ? 2 : 1;
}

std::string CIniDocument::Unit(char c) const
{
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return { c, '\0' };
    case Encoding::Utf16Be:
        return { '\0', c };
    case Encoding::Utf8WithBom:
    case Encoding::Ansi:
        break;
    }
    return { c };
}

// Searches the undecoded bytes at unit boundaries. In a multi-byte ANSI code page a hit may be a
// later byte of some character, so true is a hint that Interpret has to confirm.
bool CIniDocument::HasUnit(const Line& line, char c) const
{
    const std::string_view raw = Raw(line);
    const std::string unit = Unit(c);
    for (size_t i = 0; i + unit.size() <= raw.size(); i += unit.size())
        if (raw.compare(i, unit.size(), unit) == 0)
            return true;
    return false;
}

bool CIniDocument::EndsWithCr(const Line& line) const
{
    const std::string_view raw = Raw(line);
    const std::string cr = Unit('\r');
    return raw.size() >= cr.size() && raw.size() % UnitSize() == 0
        && raw.compare(raw.size() - cr.size(), cr.size(), cr) == 0;
}

std::u16string CIniDocument::Decode(std::string_view raw) const
{
    switch (m_encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool bBig = m_encoding == Encoding::Utf16Be;
        std::u16string text(raw.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const auto first = static_cast<uint8_t>(raw[2 * i]);
            const auto second = static_cast<uint8_t>(raw[2 * i + 1]);
            // Joining the bytes by hand makes the result independent of the machine's byte order:
            // 3D 00 read as little-endian and 00 3D read as big-endian both give U+003D.
            text[i] = static_cast<char16_t>(bBig ? (first << 8 | second) : (second << 8 | first));
        }
        return text;
    }
    case Encoding::Utf8WithBom:
        return Utf8ToWide(raw);
    case Encoding::Ansi:
        break;
    }
    return AnsiToWide(raw);
}

// Set and InsertLine send just the lines they write through here. Untouched lines skip it, so a
// conversion that loses characters cannot alter them.
std::string CIniDocument::Encode(std::u16string_view text) const
{
    switch (m_encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool bBig = m_encoding == Encoding::Utf16Be;
        std::string bytes;
        bytes.reserve(text.size() * 2);
        for (char16_t c : text) {
            const auto low = static_cast<char>(c & 0xFF);
            const auto high = static_cast<char>(c >> 8);
            bytes += bBig ? high : low;
            bytes += bBig ? low : high;
        }
        return bytes;
    }
    case Encoding::Utf8WithBom:
        return WideToUtf8(text);
    case Encoding::Ansi:
        break;
    }
    return WideToAnsi(text);
}

// A leading '[' wins over an '=', so "[a=b]" is a section named "a=b". A line with neither leaves
// both flags false. The view owns copies of its texts, since the decoded line ends with this call.
CIniDocument::LineView CIniDocument::Interpret(const Line& rawLine) const
{
    LineView view;
    const std::u16string decoded = Decode(Raw(rawLine));
    const std::u16string_view line = Trimmed(WithoutCr(decoded));
    if (!line.empty() && line.front() == u'[') {
        std::u16string_view name = line.substr(1);
        // Without a ']' the name runs to the end of the line, and whatever follows a ']' is
        // ignored.
        name = name.substr(0, name.find(u']'));
        view.bSection = true;
        view.name = Trimmed(name);
        return view;
    }
    const size_t nEquals = line.find(u'=');
    if (nEquals == std::u16string_view::npos)
        return view;
    view.bEntry = true;
    view.name = Trimmed(line.substr(0, nEquals));
    // The first '=' splits the line and quotes go after trimming, so k = " x=1 " gives the value "
    // x=1 " with its inner blanks kept.
    view.value = Unquoted(Trimmed(line.substr(nEquals + 1)));
    return view;
}

bool CIniDocument::MayBeSection(const Line& line) const
{
    // Only a line whose first character past the blanks is '[' is a header.
    // Most lines tell without being decoded; a multi-byte start (which may
    // be a blank of the set) is decoded only as far as its first characters.
    if (!HasUnit(line, '['))
        return false;
    if (UnitSize() == 2)
        return true; // decoding UTF-16 costs nothing worth saving
    const std::string_view raw = Raw(line);
    size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || (raw[i] >= '\t' && raw[i] <= '\r')))
        ++i;
    if (i == raw.size())
        return false;
    // An ASCII byte at this place is a whole character and decides without decoding.
    if (static_cast<unsigned char>(raw[i]) < 0x80)
        return raw[i] == '[';
    constexpr size_t PREFIX_BYTES = 32;
    // A short rest is left undecided, as Interpret can decode it at little cost.
    if (raw.size() - i <= PREFIX_BYTES)
        return true;
    const std::u16string prefix = Decode(raw.substr(i, PREFIX_BYTES));
    const std::u16string_view rest = Trimmed(prefix);
    // A character cut by the prefix's end decodes as U+FFFD: undecided.
    return rest.empty() || rest.front() == u'[' || rest.size() == 1;
}

bool CIniDocument::IsSection(const Line& line) const
{
    return MayBeSection(line) && Interpret(line).bSection;
}

std::optional<size_t> CIniDocument::FindSection(std::u16string_view section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!MayBeSection(m_lines[i]))
            continue;
        const LineView view = Interpret(m_lines[i]);
        if (view.bSection && CompareNoCase(view.name, section) == 0)
            return i;
    }
    return std::nullopt;
}

// The last section runs to the end of the file. The lines between header and end therefore hold no
// other header.
size_t CIniDocument::SectionEnd(size_t nHeader) const
{
    size_t nEnd = nHeader + 1;
    while (nEnd < m_lines.size() && !IsSection(m_lines[nEnd]))
        ++nEnd;
    return nEnd;
}

// Just the first section of that name is searched: a key that stands only in a later section of
// the same name is not found.
std::optional<std::u16string> CIniDocument::Find(std::u16string_view section, std::u16string_view key) const
{
    const auto nHeader = FindSection(DefaultedSection(section));
    if (!nHeader)
        return std::nullopt;
    const std::u16string_view wantedKey = Trimmed(key);
    const size_t nEnd = SectionEnd(*nHeader);
    for (size_t i = *nHeader + 1; i < nEnd; ++i) {
        if (!HasUnit(m_lines[i], '='))
            continue;
        LineView view = Interpret(m_lines[i]);
        if (view.bEntry && CompareNoCase(view.name, wantedKey) == 0)
            return std::move(view.value);
    }
    return std::nullopt;
}

void CIniDocument::InsertLine(size_t nIndex, std::u16string_view text)
{
    std::u16string line(text);
    if (m_bCrlf)
        line += u'\r';
    // Appending after a last line without a line end must complete that line too: "[A]\r\na=1"
    // plus "b=2" becomes "[A]\r\na=1\r\nb=2\r\n". The line feed itself comes from Serialize.
    if (nIndex == m_lines.size()) {
        // The old last line gets the line end it lacked, in the file's style.
        if (!m_bFinalNewline && !m_lines.empty() && m_bCrlf && !EndsWithCr(m_lines.back()))
            m_lines.back().rewritten = std::string(Raw(m_lines.back())) + Unit('\r');
        m_bFinalNewline = true;
    }
    // Offset and length stay unused, because Raw takes the rewritten bytes. The insertion moves
    // later lines, so indexes found before it are stale.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(nIndex), Line { 0, 0, Encode(line) });
}

// Changes the first matching entry, or adds one to the section, or adds the section as well. The
// value is written as given, without quotes being added.
void CIniDocument::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    const std::u16string_view sectionName = Trimmed(DefaultedSection(section));
    const std::u16string_view keyName = Trimmed(key);
    std::u16string entry = std::u16string(keyName) + u"=" + std::u16string(value);

    const auto nHeader = FindSection(sectionName);
    if (!nHeader) {
        // The header goes in first; m_lines.size() is read again for the entry, so it lands below
        // the header.
        InsertLine(m_lines.size(), u"[" + std::u16string(sectionName) + u"]");
        InsertLine(m_lines.size(), entry);
        return;
    }
    const size_t nEnd = SectionEnd(*nHeader);
    // Starting at the header puts the entry directly below it when the section holds nothing but
    // blank lines.
    size_t nLastFilled = *nHeader;
    for (size_t i = *nHeader + 1; i < nEnd; ++i) {
        const LineView view = Interpret(m_lines[i]);
        if (view.bEntry && CompareNoCase(view.name, keyName) == 0) {
            // A replaced line keeps its own line end, even where it differs from the style in
            // m_bCrlf.
            if (EndsWithCr(m_lines[i]))
                entry += u'\r';
            m_lines[i].rewritten = Encode(entry);
            return;
        }
        if (!Trimmed(WithoutCr(Decode(Raw(m_lines[i])))).empty())
            nLastFilled = i;
    }
    // Blank lines that close a section stay below the new entry. With [A] at 0, a=1 at 1, a blank
    // at 2 and [B] at 3, the entry goes in at 2 and the blank still parts the sections.
    InsertLine(nLastFilled + 1, entry);
}
