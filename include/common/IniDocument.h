// CIniDocument: the text of one profile file held as its lines, read and
// changed with the semantics of the Windows profile functions. Sections and
// keys are matched without regard to case, blanks around names and values are
// ignored, a value in double quotes is read without them, and the first
// matching section and key count. A change touches only the line it concerns
// (or adds lines); every other line, malformed ones included, is written back
// byte for byte, line endings included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniDocument {
public:
    enum class Encoding { Utf16Le, Utf8WithBom, Ansi };

    // Files start with FF FE (UTF-16LE), EF BB BF (UTF-8) or neither (ANSI);
    // an empty file counts as UTF-16LE so that it is written with its byte-order mark.
    static CIniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
    void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

private:
    struct LineView {
        bool bSection = false;
        bool bEntry = false;
        std::u16string_view name; // section name or key
        std::u16string_view value;
    };
    static LineView Interpret(std::u16string_view line);
    std::optional<size_t> FindSection(std::u16string_view section) const;
    // Index one past the section's last line.
    size_t SectionEnd(size_t nHeader) const;
    void InsertLine(size_t nIndex, std::u16string line);

    std::vector<std::u16string> m_lines; // without "\n"; a "\r" before it is kept
    bool m_bFinalNewline = false;
    bool m_bCrlf = true;
    Encoding m_encoding = Encoding::Utf16Le;
};
