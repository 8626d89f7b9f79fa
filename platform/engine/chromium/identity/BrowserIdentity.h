// What pages and servers learn of the browser, made what a desktop Chromium
// shows them: a user agent without the "HeadlessChrome" token, no
// `navigator.webdriver` (no program drives the browser a person uses; login
// pages with bot checks refuse one that says so), and the desktop's
// languages as the pages' `navigator.languages`, Accept-Language and Intl
// locale. Debian's Chromium carries only its en-US resources, so on its own
// it shows every page en-US whatever the desktop's language. The languages
// come from the environment as gettext reads it (LANGUAGE, unless the
// locale is C; the locale from LC_ALL, LC_MESSAGES, LANG); only well-formed
// language tags reach the command line.
#pragma once

#include <string>
#include <vector>

namespace BrowserIdentity {

// "zh_CN.UTF-8" is "zh-CN", "en" is "en"; empty for C, POSIX and whatever
// is not a language (and region) name.
std::string LanguageTag(const std::string& localeName);

// The desktop's languages, most wanted first, each region's tag followed by
// its bare language ("zh-CN", "zh"); empty when the locale is C or unset.
std::vector<std::string> DesktopLanguages(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang);
std::vector<std::string> DesktopLanguages(); // from this process's environment

// The major version in a browser's `--version` line ("Chromium
// 156.0.8078.159" gives 156); 0 when it names none.
int MajorVersion(const std::string& versionLine);

// The desktop browser's user agent for that major version.
std::string UserAgent(int majorVersion);

// The switches for the browser at executable, which is asked for its
// version once per process (a second at most; without an answer the user
// agent stays Chromium's own), shown the languages given.
std::vector<std::string> Switches(const std::string& executable, const std::vector<std::string>& languages);

} // namespace BrowserIdentity
