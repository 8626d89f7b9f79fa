// CIconvConverter: one iconv conversion direction, kept open for reuse. It
// never fails loudly: a unit the target cannot hold, or a source unit that is
// not valid, is replaced by the given replacement bytes and the conversion
// goes on, the way the Windows converters put default characters in place.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

class CIconvConverter {
public:
    // sourceUnit: bytes skipped past an invalid source unit (1 or 2).
    CIconvConverter(
        const std::string& strTo, const std::string& strFrom, size_t nSourceUnit, std::string strReplacement);
    virtual ~CIconvConverter();
    CIconvConverter(const CIconvConverter&) = delete;
    CIconvConverter& operator=(const CIconvConverter&) = delete;

    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Empty when the converter could not be opened.
    std::string Convert(std::string_view source);

private:
    size_t InvalidUnitLength(const char* pSource, size_t nLeft) const;

    iconv_t m_cd;
    size_t m_nSourceUnit;
    std::string m_strReplacement;
};
