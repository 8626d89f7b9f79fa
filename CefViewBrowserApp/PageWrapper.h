// The page wrapper that turns a fragment of HTML into a whole page with a
// dark background, no text selection and no scroll bars. Text that already
// is an HTML document (it contains "<html", case-sensitive) is used as it
// is. The wrapper's pieces are joined by one space and a number of tabs:
// eight for pages served from memory, ten for pages loaded directly.
#pragma once

#include <string>
#include <string_view>

inline constexpr int PROVIDER_SEPARATOR_TABS = 8;
inline constexpr int DIRECT_LOAD_SEPARATOR_TABS = 10;

// html unchanged when it is a document, else wrapper + html + "</body></html>".
std::string BuildPage(std::string_view html, int nSeparatorTabs);
