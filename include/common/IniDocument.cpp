#include "common/IniDocument.h"

#include "common/StringTools.h"
#include "common/TextConvert.h"

#include <cstdint>

namespace {

constexpr std::string_view BOM_UTF16LE = "\xFF\xFE";
constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";

std::u16string DecodeUtf16Le(std::string_view bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(
            static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return text;
}

void AppendUtf16Le(std::string& bytes, std::u16string_view text)
{
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
}

template<typename Char>
std::vector<std::basic_string_view<Char>> SplitLines(std::basic_string_view<Char> text, bool& bFinalNewline)
{
    std::vector<std::basic_string_view<Char>> lines;
    size_t nStart = 0;
    bFinalNewline = false;
    while (nStart < text.size()) {
        const size_t nEnd = text.find(Char('\n'), nStart);
        if (nEnd == std::basic_string_view<Char>::npos) {
            lines.push_back(text.substr(nStart));
            bFinalNewline = false;
            return lines;
        }
        lines.push_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
        bFinalNewline = true;
    }
    return lines;
}

std::u16string_view WithoutCr(std::u16string_view line)
{
    if (!line.empty() && line.back() == u'\r')
        line.remove_suffix(1);
    return line;
}

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsTrimSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string_view DefaultedSection(std::u16string_view section)
{
    return section.empty() ? u"Base" : section;
}

} // namespace

CIniDocument CIniDocument::Parse(std::string_view bytes)
{
    CIniDocument document;
    if (bytes.empty() || bytes.substr(0, 2) == BOM_UTF16LE) {
        document.m_encoding = Encoding::Utf16Le;
        const std::u16string text = DecodeUtf16Le(bytes.substr(bytes.empty() ? 0 : 2));
        for (auto line : SplitLines<char16_t>(text, document.m_bFinalNewline))
            document.m_lines.emplace_back(line);
    } else {
        const bool bUtf8 = bytes.substr(0, 3) == BOM_UTF8;
        document.m_encoding = bUtf8 ? Encoding::Utf8WithBom : Encoding::Ansi;
        // Split before decoding: a NUL inside one line then costs only that line's rest.
        for (auto line : SplitLines<char>(bytes.substr(bUtf8 ? 3 : 0), document.m_bFinalNewline))
            document.m_lines.push_back(bUtf8 ? Utf8ToWide(line) : AnsiToWide(line));
    }
    for (const auto& line : document.m_lines) {
        if (!line.empty()) {
            document.m_bCrlf = line.back() == u'\r';
            break;
        }
    }
    return document;
}

std::string CIniDocument::Serialize() const
{
    std::string bytes;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        bytes = BOM_UTF16LE;
        break;
    case Encoding::Utf8WithBom:
        bytes = BOM_UTF8;
        break;
    case Encoding::Ansi:
        break;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const bool bNewline = i + 1 < m_lines.size() || m_bFinalNewline;
        const std::u16string& line = m_lines[i];
        if (m_encoding == Encoding::Utf16Le) {
            AppendUtf16Le(bytes, line);
            if (bNewline)
                AppendUtf16Le(bytes, u"\n");
            continue;
        }
        bytes += m_encoding == Encoding::Utf8WithBom ? WideToUtf8(line) : WideToAnsi(line);
        if (bNewline)
            bytes += '\n';
    }
    return bytes;
}

CIniDocument::LineView CIniDocument::Interpret(std::u16string_view rawLine)
{
    LineView view;
    const std::u16string_view line = Trimmed(WithoutCr(rawLine));
    if (!line.empty() && line.front() == u'[') {
        std::u16string_view name = line.substr(1);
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
    view.value = Trimmed(line.substr(nEquals + 1));
    if (view.value.size() >= 2 && view.value.front() == u'"' && view.value.back() == u'"')
        view.value = view.value.substr(1, view.value.size() - 2);
    return view;
}

std::optional<size_t> CIniDocument::FindSection(std::u16string_view section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LineView view = Interpret(m_lines[i]);
        if (view.bSection && CompareNoCase(view.name, section) == 0)
            return i;
    }
    return std::nullopt;
}

size_t CIniDocument::SectionEnd(size_t nHeader) const
{
    size_t nEnd = nHeader + 1;
    while (nEnd < m_lines.size() && !Interpret(m_lines[nEnd]).bSection)
        ++nEnd;
    return nEnd;
}

std::optional<std::u16string> CIniDocument::Find(std::u16string_view section, std::u16string_view key) const
{
    const auto nHeader = FindSection(DefaultedSection(section));
    if (!nHeader)
        return std::nullopt;
    const std::u16string_view wantedKey = Trimmed(key);
    const size_t nEnd = SectionEnd(*nHeader);
    for (size_t i = *nHeader + 1; i < nEnd; ++i) {
        const LineView view = Interpret(m_lines[i]);
        if (view.bEntry && CompareNoCase(view.name, wantedKey) == 0)
            return std::u16string(view.value);
    }
    return std::nullopt;
}

void CIniDocument::InsertLine(size_t nIndex, std::u16string line)
{
    if (m_bCrlf)
        line += u'\r';
    if (nIndex == m_lines.size())
        m_bFinalNewline = true;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(nIndex), std::move(line));
}

void CIniDocument::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    const std::u16string_view sectionName = Trimmed(DefaultedSection(section));
    const std::u16string_view keyName = Trimmed(key);
    std::u16string entry = std::u16string(keyName) + u"=" + std::u16string(value);

    const auto nHeader = FindSection(sectionName);
    if (!nHeader) {
        InsertLine(m_lines.size(), u"[" + std::u16string(sectionName) + u"]");
        InsertLine(m_lines.size(), std::move(entry));
        return;
    }
    const size_t nEnd = SectionEnd(*nHeader);
    size_t nLastFilled = *nHeader;
    for (size_t i = *nHeader + 1; i < nEnd; ++i) {
        const LineView view = Interpret(m_lines[i]);
        if (view.bEntry && CompareNoCase(view.name, keyName) == 0) {
            if (!m_lines[i].empty() && m_lines[i].back() == u'\r')
                entry += u'\r';
            m_lines[i] = std::move(entry);
            return;
        }
        if (!Trimmed(WithoutCr(m_lines[i])).empty())
            nLastFilled = i;
    }
    InsertLine(nLastFilled + 1, std::move(entry));
}
