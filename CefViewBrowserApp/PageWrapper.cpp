/*
 * Builds the page text by joining the fixed head and style pieces with a separator, then appending
 * the fragment and the closing tags directly after them.
 */
#include "CefViewBrowserApp/PageWrapper.h"

#include <array>

namespace {

// UTF-8; the Chinese words are CSS comments.
constexpr std::array<std::string_view, 16> kWrapperPieces = {
    "<html lang=\"zh-cn\">",
    "<head>",
    "<meta charset=\"UTF-8\">",
    "</head>",
    "<style>",
    "body{",
    "-moz-user-select:none; /*火狐*/",
    "-webkit-user-select:none; /*webkit浏览器*/",
    "-ms-user-select:none; /*IE10*/",
    "-khtml-user-select:none; /*早期浏览器*/",
    "user-select:none;",
    "background: rgb(23,34,62);",
    "overflow:hidden;",
    "}",
    "</style>",
    "<body onselectstart=\"return false;\" unselectable=\"on\">",
};

} // namespace

std::string BuildPage(std::string_view html, int nSeparatorTabs)
{
    if (html.find("<html") != std::string_view::npos)
        return std::string(html);
    // With nSeparatorTabs 8 the separator is nine characters, one space and eight tabs. The count
    // must not be negative: converted to size_t it would become huge and the string constructor
    // would throw.
    const std::string strSeparator = " " + std::string(static_cast<size_t>(nSeparatorTabs), '\t');
    std::string strPage;
    for (size_t i = 0; i < kWrapperPieces.size(); ++i) {
        if (i > 0)
            strPage += strSeparator;
        strPage += kWrapperPieces[i];
    }
    strPage += html;
    strPage += "</body></html>";
    return strPage;
}
