// The program's custom URL scheme "zumbrane": its name, registered with the
// engine and given to the scheme handler factory, and the two URL prefixes
// whose navigations and popups are handed to the main client instead of
// being loaded.
#pragma once

#include <string_view>

inline constexpr char CUSTOM_SCHEME_NAME[] = "zumbrane";
// The factory of the custom scheme is registered for this domain.
inline constexpr char CUSTOM_SCHEME_DOMAIN[] = "action";

// True when url begins with "zumbrane://" or "http://zumbrane//"
// (case-sensitive).
bool IsCustomSchemeUrl(std::string_view url);
