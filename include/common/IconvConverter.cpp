#include "common/IconvConverter.h"

#include <cerrno>
#include <cstdint>

#include <locale.h>

namespace {

// iconv's best-fit transliteration follows the calling thread's LC_CTYPE.
// The conversions keep the classic rules whatever the process's locale is
// at the moment (the X input method switches LC_CTYPE while it opens), so
// the same text always converts to the same bytes.
class ClassicCtype {
public:
    ClassicCtype()
        : m_previous(uselocale(Classic()))
    {
    }
    ~ClassicCtype() { uselocale(m_previous); }
    ClassicCtype(const ClassicCtype&) = delete;
    ClassicCtype& operator=(const ClassicCtype&) = delete;

private:
    static locale_t Classic()
    {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return classic ? classic : LC_GLOBAL_LOCALE;
    }
    locale_t m_previous;
};

} // namespace

CIconvConverter::CIconvConverter(
    const std::string& strTo, const std::string& strFrom, size_t nSourceUnit, std::string strReplacement)
    : m_cd(iconv_open(strTo.c_str(), strFrom.c_str()))
    , m_nSourceUnit(nSourceUnit)
    , m_strReplacement(std::move(strReplacement))
{
}

CIconvConverter::~CIconvConverter()
{
    if (IsOpen())
        iconv_close(m_cd);
}

size_t CIconvConverter::InvalidUnitLength(const char* pSource, size_t nLeft) const
{
    // A UTF-16 pair the target cannot hold is one character: skip both halves.
    if (m_nSourceUnit == 2 && nLeft >= 4) {
        const auto first
            = static_cast<uint16_t>(static_cast<uint8_t>(pSource[0]) | static_cast<uint8_t>(pSource[1]) << 8);
        const auto second
            = static_cast<uint16_t>(static_cast<uint8_t>(pSource[2]) | static_cast<uint8_t>(pSource[3]) << 8);
        if (first >= 0xD800 && first < 0xDC00 && second >= 0xDC00 && second < 0xE000)
            return 4;
    }
    return m_nSourceUnit < nLeft ? m_nSourceUnit : nLeft;
}

std::string CIconvConverter::Convert(std::string_view source)
{
    if (!IsOpen())
        return {};
    ClassicCtype classic;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    char buffer[1024];
    auto* pIn = const_cast<char*>(source.data());
    size_t nInLeft = source.size();
    bool bFlushed = false;
    while (!bFlushed) {
        char* pOut = buffer;
        size_t nOutLeft = sizeof(buffer);
        size_t nResult;
        if (nInLeft > 0) {
            nResult = iconv(m_cd, &pIn, &nInLeft, &pOut, &nOutLeft);
        } else {
            nResult = iconv(m_cd, nullptr, nullptr, &pOut, &nOutLeft);
            bFlushed = nResult != static_cast<size_t>(-1);
        }
        result.append(buffer, static_cast<size_t>(pOut - buffer));
        if (nResult != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        if (nInLeft == 0) {
            bFlushed = true;
            continue;
        }
        // EILSEQ (invalid or unconvertible) or EINVAL (cut off at the end).
        const size_t nSkip = errno == EINVAL ? nInLeft : InvalidUnitLength(pIn, nInLeft);
        result += m_strReplacement;
        pIn += nSkip;
        nInLeft -= nSkip;
    }
    return result;
}
