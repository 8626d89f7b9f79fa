// CPageScriptArguments: the text arguments of one page call, read by
// position the three ways the page-script functions read them. A missing
// argument reads as 0 or as an empty text; nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPageScriptArguments {
public:
    explicit CPageScriptArguments(const std::vector<std::u16string>& args);

    bool Has(size_t index) const { return index < m_args.size(); }
    const std::u16string& At(size_t index) const;
    // Signed decimal by the C library's wide atoi rules: leading white space,
    // an optional sign, digits up to the first non-digit; no digits give 0.
    // Values beyond the type's range stick at its limit.
    int32_t Int(size_t index) const;
    int64_t Int64(size_t index) const;
    // The argument as UTF-8 in a zeroed field of fieldSize bytes: at most
    // fieldSize - 1 bytes, cut there even inside a multi-byte sequence.
    void Text(size_t index, char* field, size_t fieldSize) const;

private:
    const std::vector<std::u16string>& m_args;
};
