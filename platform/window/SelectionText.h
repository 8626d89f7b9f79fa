// What the layer offers, or reads, as the text of an X selection: the plain
// text in UTF-8 and, when the page copied markup, its HTML; and the two
// selections it deals with. Latin-1 helpers serve the old STRING target,
// which X defines as ISO 8859-1.
#pragma once

#include <string>

namespace winx {

enum class XSelection { Clipboard, Primary };

struct SelectionText {
    std::string text; // UTF-8
    std::string html; // UTF-8 markup; empty when there is none
};

// UTF-8 to Latin-1, characters beyond U+00FF as '?'.
std::string Utf8ToLatin1(const std::string& utf8);
std::string Latin1ToUtf8(const std::string& latin1);

} // namespace winx
