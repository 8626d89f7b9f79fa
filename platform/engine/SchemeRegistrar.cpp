/*
 * Collects scheme names in the order given, refusing empty and repeated ones; the three flags are
 * ignored.
 */
#include "platform/engine/SchemeRegistrar.h"

#include <algorithm>

bool SchemeRegistrar::AddCustomScheme(const CefString& scheme_name, bool, bool, bool)
{
    if (scheme_name.empty() || std::find(m_schemes.begin(), m_schemes.end(), scheme_name) != m_schemes.end())
        return false;
    m_schemes.push_back(scheme_name);
    return true;
}
