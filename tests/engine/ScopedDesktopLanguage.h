// Makes the desktop's language (the locale variables the engine reads at
// start) one locale for the life of the object, then puts them back. A
// fixture holds one as a member, so the engine it starts in SetUp sees it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedDesktopLanguage {
public:
    explicit ScopedDesktopLanguage(const char* locale)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("LANG", locale, 1);
    }
    ~ScopedDesktopLanguage()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedDesktopLanguage(const ScopedDesktopLanguage&) = delete;
    ScopedDesktopLanguage& operator=(const ScopedDesktopLanguage&) = delete;

private:
    static constexpr const char* kNames[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
