/*
 * Compares, trims, splits and replaces UTF-16 text one code unit at a time, independent of the
 * locale. Splitting builds on the rest: ReplaceAll turns each separator into a single mark, and
 * the text is then cut at the marks and each piece trimmed.
 */
#include "common/StringTools.h"

#include <algorithm>
#include <array>

namespace {

// The size must match the list: a larger one would fill up with U+0000 and make NUL count as white
// space.
constexpr std::array<char16_t, 27> TRIM_SET
    = { u'\u0009', u'\u000A', u'\u000B', u'\u000C', u'\u000D', u'\u0020', u'\u0085', u'\u00A0', u'\u1680',
          u'\u180E', u'\u2000', u'\u2001', u'\u2002', u'\u2003', u'\u2004', u'\u2005', u'\u2006', u'\u2007',
          u'\u2008', u'\u2009', u'\u200A', u'\u200C', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000' };

constexpr char16_t PIECE_CUT = u'\u0001';

} // namespace

char16_t ToLowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string ToLowerAscii(std::u16string_view text)
{
    std::u16string result(text);
    for (char16_t& c : result)
        c = ToLowerAscii(c);
    return result;
}

int CompareNoCase(std::u16string_view left, std::u16string_view right)
{
    const size_t nCommon = std::min(left.size(), right.size());
    for (size_t i = 0; i < nCommon; ++i) {
        // The lower-case values are compared, so "_" (0x5F) sorts before "A", which counts as "a"
        // (0x61).
        const int nDiff = static_cast<int>(ToLowerAscii(left[i])) - static_cast<int>(ToLowerAscii(right[i]));
        if (nDiff != 0)
            return nDiff;
    }
    if (left.size() == right.size())
        return 0;
    // With an equal common part the shorter text sorts first: "ab" against "ABC" gives -1.
    return left.size() < right.size() ? -1 : 1;
}

bool IsTrimSpace(char16_t c)
{
    return std::find(TRIM_SET.begin(), TRIM_SET.end(), c) != TRIM_SET.end();
}

std::u16string TrimString(std::u16string_view text)
{
    size_t nFirst = 0;
    while (nFirst < text.size() && IsTrimSpace(text[nFirst]))
        ++nFirst;
    size_t nEnd = text.size();
    // Stopping at nFirst keeps the length from going below zero when the text is nothing but white
    // space.
    while (nEnd > nFirst && IsTrimSpace(text[nEnd - 1]))
        --nEnd;
    return std::u16string(text.substr(nFirst, nEnd - nFirst));
}

std::vector<std::u16string> SplitString(std::u16string_view text, std::u16string_view separator)
{
    std::u16string marked(text);
    // A separator of any length becomes one unit, so the loop can step over it by 1. An empty
    // separator replaces nothing.
    ReplaceAll(marked, separator, std::u16string(1, PIECE_CUT), 0);
    std::vector<std::u16string> pieces;
    size_t nStart = 0;
    for (;;) {
        const size_t nCut = marked.find(PIECE_CUT, nStart);
        const size_t nEnd = nCut == std::u16string::npos ? marked.size() : nCut;
        pieces.push_back(TrimString(std::u16string_view(marked).substr(nStart, nEnd - nStart)));
        // The piece is stored before this test, so the text after the last mark counts too: "a|"
        // split at "|" gives "a" and "".
        if (nCut == std::u16string::npos)
            return pieces;
        nStart = nCut + 1;
    }
}

void ReplaceAll(
    std::u16string& text, std::u16string_view find, std::u16string_view replacement, size_t nStart)
{
    if (nStart >= text.size() || find.empty())
        return;
    size_t nPos = nStart;
    while ((nPos = text.find(find, nPos)) != std::u16string::npos) {
        text.replace(nPos, find.size(), replacement);
        // Going on behind the inserted text lets the loop end even when the replacement contains
        // the searched text, as with "a" replaced by "aa".
        nPos += replacement.size();
    }
}
