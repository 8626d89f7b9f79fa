/*
 * Converts between UTF-8 and Latin-1, relying on Latin-1 bytes being the code points U+0000 to
 * U+00FF.
 */
#include "platform/window/SelectionText.h"

namespace winx {

std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = lead;
        if (length == 2 && i + 1 < utf8.size())
            cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        // C3 A9 decodes to 0xE9 and is kept as that byte; E2 82 AC becomes one '?' for the whole
        // character, not one per byte.
        out += (length == 1 || (length == 2 && cp <= 0xFF)) ? static_cast<char>(cp) : '?';
        i += length;
    }
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // 0xE9 splits into C3 (its top two bits) and A9 (its low six).
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace winx
