// CIniDocument: the bytes of one profile file held as its lines, read and
// changed with the semantics of the Windows profile functions. Sections and
// keys are matched without regard to case, blanks around names and values are
// ignored, a value in one pair of matching double or single quotes is read
// without them, and the first matching section and key count. A change
// touches only the line it concerns (or adds lines); every other line,
// malformed ones and those in bytes the code page cannot decode included, is
// written back byte for byte, line endings included. Lines are decoded only
// when a look-up needs them (section headers, and the entries of the wanted
// section), so a big or random file costs about what reading it costs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniDocument {
public:
    enum class Encoding { Utf16Le, Utf16Be, Utf8WithBom, Ansi };

    // Files start with FF FE (UTF-16LE), FE FF (UTF-16BE), EF BB BF (UTF-8)
    // or none of these (ANSI); an empty file counts as UTF-16LE so that it is
    // written with its byte-order mark.
    static CIniDocument Parse(std::string bytes);
    std::string Serialize() const;
    Encoding GetEncoding() const { return m_encoding; }

    std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
    void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

private:
    struct Line {
        size_t nOffset = 0; // in m_bytes, when not rewritten
        size_t nLength = 0;
        std::optional<std::string> rewritten; // the line's new bytes
    };
    struct LineView {
        bool bSection = false;
        bool bEntry = false;
        std::u16string name; // section name or key
        std::u16string value;
    };

    std::string_view Raw(const Line& line) const;
    size_t UnitSize() const;
    // The bytes of an ASCII character in the file's encoding.
    std::string Unit(char c) const;
    // Whether the line holds the unit of `c` (an ASCII character).
    bool HasUnit(const Line& line, char c) const;
    bool EndsWithCr(const Line& line) const;
    std::u16string Decode(std::string_view raw) const;
    std::string Encode(std::u16string_view text) const;
    LineView Interpret(const Line& line) const;
    // False only for lines that cannot be a section header.
    bool MayBeSection(const Line& line) const;
    bool IsSection(const Line& line) const;
    std::optional<size_t> FindSection(std::u16string_view section) const;
    // Index one past the section's last line.
    size_t SectionEnd(size_t nHeader) const;
    void InsertLine(size_t nIndex, std::u16string_view text);

    std::string m_bytes;
    size_t m_nBodyStart = 0; // after the byte-order mark
    std::vector<Line> m_lines; // without their line feed; a carriage return before it is kept
    bool m_bFinalNewline = false;
    bool m_bCrlf = true;
    Encoding m_encoding = Encoding::Utf16Le;
};
