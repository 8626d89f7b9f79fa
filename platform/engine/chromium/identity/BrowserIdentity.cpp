#include "platform/engine/chromium/identity/BrowserIdentity.h"

#include "platform/engine/chromium/identity/VersionProbe.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace BrowserIdentity {

namespace {

bool AllOf(const std::string& text, int (*test)(int))
{
    return std::all_of(text.begin(), text.end(), [test](unsigned char c) { return test(c) != 0; });
}

bool IsCLocale(const std::string& name)
{
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

std::string FirstSet(std::initializer_list<const char*> values)
{
    for (const char* value : values)
        if (value && *value)
            return value;
    return {};
}

} // namespace

std::string LanguageTag(const std::string& localeName)
{
    if (IsCLocale(localeName))
        return {};
    // language[_territory][.codeset][@modifier]
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    std::string language = name.substr(0, name.find('_'));
    std::string region = name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
    if (language.size() < 2 || language.size() > 3 || !AllOf(language, islower))
        return {};
    if (region.empty())
        return language;
    if ((region.size() == 2 && AllOf(region, isupper)) || (region.size() == 3 && AllOf(region, isdigit)))
        return language + "-" + region;
    return {};
}

std::vector<std::string> DesktopLanguages(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    const std::string locale = FirstSet({ lcAll, lcMessages, lang });
    if (IsCLocale(locale))
        return {};
    std::vector<std::string> names;
    const std::string list = FirstSet({ language });
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find(':', start), list.size());
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    if (names.empty())
        names.push_back(locale);
    std::vector<std::string> tags;
    auto add = [&tags](const std::string& tag) {
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(tag);
    };
    for (const std::string& name : names) {
        const std::string tag = LanguageTag(name);
        add(tag);
        add(tag.substr(0, tag.find('-')));
    }
    return tags;
}

std::vector<std::string> DesktopLanguages()
{
    return DesktopLanguages(
        std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

int MajorVersion(const std::string& versionLine)
{
    // "Chromium 156.0.8078.159 built on Debian ...": the first word made of
    // digits and dots, with a dot in it.
    std::istringstream words(versionLine);
    for (std::string word; words >> word;) {
        if (std::isdigit(static_cast<unsigned char>(word.front())) && word.find('.') != std::string::npos
            && word.find_first_not_of("0123456789.") == std::string::npos)
            return std::atoi(word.c_str());
    }
    return 0;
}

std::string UserAgent(int majorVersion)
{
    // Chromium's reduced user agent of a Linux desktop: only the major version is real.
    return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/"
        + std::to_string(majorVersion) + ".0.0.0 Safari/537.36";
}

std::vector<std::string> Switches(const std::string& executable, const std::vector<std::string>& languages)
{
    static std::mutex mutex;
    static std::map<std::string, int> versions; // by executable, for the process's life
    int version = 0;
    {
        std::lock_guard lock(mutex);
        auto known = versions.find(executable);
        if (known == versions.end())
            known = versions.emplace(executable, MajorVersion(VersionProbe::Ask(executable))).first;
        version = known->second;
    }
    std::vector<std::string> switches = { "--disable-blink-features=AutomationControlled" };
    if (version > 0)
        switches.push_back("--user-agent=" + UserAgent(version));
    if (!languages.empty()) {
        std::string list;
        for (const std::string& tag : languages)
            list += (list.empty() ? "" : ",") + tag;
        switches.push_back("--accept-lang=" + list);
    }
    return switches;
}

} // namespace BrowserIdentity
