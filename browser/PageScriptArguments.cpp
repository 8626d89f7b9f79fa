/*
 * Turns one page call's text arguments into integers or bounded UTF-8 fields; both integer readers
 * share ParseDecimal and differ only in the limits they pass, and a missing index reaches it as
 * the empty text At returns.
 */
#include "browser/PageScriptArguments.h"

#include "common/TextConvert.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsAtoiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Parses into int64 range, saturating; the caller narrows further.
int64_t ParseDecimal(const std::u16string& text, int64_t minimum, int64_t maximum)
{
    size_t i = 0;
    while (i < text.size() && IsAtoiSpace(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        bNegative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a magnitude that never passes the limit (nor 64 bits).
    const uint64_t limit
        = bNegative ? static_cast<uint64_t>(-(minimum + 1)) + 1 : static_cast<uint64_t>(maximum);
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
        // Tested before multiplying, so the product cannot overflow. With limit 2147483647 and
        // magnitude 214748364, digit 7 passes, while digit 8 lowers the bound to 214748363 and the
        // value sticks at the limit.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!bNegative)
        return static_cast<int64_t>(magnitude);
    // The limit maps straight to minimum because 2^63 has no positive int64 value to negate.
    return magnitude == limit ? minimum : -static_cast<int64_t>(magnitude);
}

const std::u16string kEmpty;

} // namespace

// Holds a reference, so the vector must outlive this object.
CPageScriptArguments::CPageScriptArguments(const std::vector<std::u16string>& args)
    : m_args(args)
{
}

const std::u16string& CPageScriptArguments::At(size_t index) const
{
    return Has(index) ? m_args[index] : kEmpty;
}

int32_t CPageScriptArguments::Int(size_t index) const
{
    return static_cast<int32_t>(
        ParseDecimal(At(index), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t CPageScriptArguments::Int64(size_t index) const
{
    return ParseDecimal(At(index), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

void CPageScriptArguments::Text(size_t index, char* field, size_t fieldSize) const
{
    // A missing argument leaves the field untouched; its empty text comes from the caller's
    // zeroing.
    if (fieldSize == 0 || !Has(index))
        return;
    const std::string utf8 = WideToUtf8(m_args[index]);
    const size_t length = std::min(utf8.size(), fieldSize - 1);
    std::memcpy(field, utf8.data(), length);
    field[length] = '\0';
}
