/*
 * Reads the origin from the environment into a function-local static, whose initialisation C++
 * makes thread-safe.
 */
#include "CefViewBrowserApp/LocalPageOrigin.h"

#include <cstdlib>

const std::string& LocalPageOrigin()
{
    static const std::string strOrigin = [] {
        const char* value = std::getenv(LOCAL_PAGE_ORIGIN_VARIABLE);
        return std::string(value && *value ? value : DEFAULT_LOCAL_PAGE_ORIGIN);
    }();
    return strOrigin;
}
