/*
 * Compares the start of a URL with two prefixes that are built from CUSTOM_SCHEME_NAME on the
 * first call and then reused.
 */
#include "CefViewBrowserApp/CustomScheme.h"

#include <string>

bool IsCustomSchemeUrl(std::string_view url)
{
    static const std::string strSchemePrefix = std::string(CUSTOM_SCHEME_NAME) + "://";
    static const std::string strHttpPrefix = std::string("http://") + CUSTOM_SCHEME_NAME + "//";
    return url.starts_with(strSchemePrefix) || url.starts_with(strHttpPrefix);
}
