/*
 * Converts UTF-8 into a code page chosen once, at construction. Each call opens and closes its own
 * iconv descriptor, so no conversion state passes from one text to the next.
 */
#include "tools/mainclient/AnsiEncoder.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>

namespace mainclient {

AnsiEncoder::AnsiEncoder(std::string codePage)
    : m_codePage(codePage.empty() ? ConfiguredCodePage() : std::move(codePage))
{
}

std::string AnsiEncoder::ConfiguredCodePage()
{
    if (const char* configured = std::getenv("ZUMBRA_ANSI_CODEPAGE"); configured && *configured)
        return configured;
    // The codeset of the environment's locale, as the web process takes it.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // Switches the locale of the whole process for a moment. The old name had to be copied first,
    // since a later setlocale call may overwrite the returned string.
    std::setlocale(LC_CTYPE, "");
    std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
}

std::optional<std::string> AnsiEncoder::Encode(std::string_view utf8) const
{
    iconv_t cd = iconv_open(m_codePage.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Three ASCII letters get 3 * 4 + 16 = 28 bytes; at one byte each, 25 stay unused and the
    // resize below leaves 3.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace mainclient
