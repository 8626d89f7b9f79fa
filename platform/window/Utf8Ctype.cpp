/*
 * Finds a usable UTF-8 locale once, then switches LC_CTYPE to it in the constructor and back in
 * the destructor, so the object's scope is the span of the switch. If none was found, neither
 * changes anything.
 */
#include "platform/window/Utf8Ctype.h"

#include <glog/logging.h>

#include <clocale>
#include <cstring>

#include <langinfo.h>

namespace winx {

namespace {

bool CodesetIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The name to switch to, found once: "" is the environment's locale.
const char* ChosenName()
{
    static const char* chosen = []() -> const char* {
        // Copied, because later setlocale calls may overwrite the returned string.
        std::string previous = std::setlocale(LC_CTYPE, nullptr);
        const char* found = nullptr;
        for (const char* name : { "", "C.UTF-8", "en_US.UTF-8" }) {
            // A locale can be installed and still use another codeset, so acceptance alone does
            // not end the search.
            if (std::setlocale(LC_CTYPE, name) && CodesetIsUtf8()) {
                found = name;
                break;
            }
        }
        std::setlocale(LC_CTYPE, previous.c_str());
        if (!found)
            LOG(WARNING) << "no UTF-8 locale is installed (tried the environment's, C.UTF-8, en_US.UTF-8); "
                            "the X input method stays off";
        return found;
    }();
    return chosen;
}

} // namespace

Utf8Ctype::Utf8Ctype()
{
    const char* name = ChosenName();
    if (!name)
        return;
    m_previous = std::setlocale(LC_CTYPE, nullptr);
    m_active = std::setlocale(LC_CTYPE, name) != nullptr;
}

Utf8Ctype::~Utf8Ctype()
{
    if (m_active)
        std::setlocale(LC_CTYPE, m_previous.c_str());
}

} // namespace winx
