// The words of the engine layer's own windows (page dialogs, the file
// chooser) in the desktop's language, as a desktop browser shows its own:
// Simplified Chinese for zh, Traditional for zh-TW, zh-HK and zh-MO,
// English for every other language and under the C locale. The pickers
// name months and days in the page's own language instead (CalendarNames),
// the desktop's where the page names none.
#pragma once

#include <string>

enum class UiWord {
    Ok,
    Cancel,
    Leave,
    Open,
    OpenFileTitle,
    OpenFilesTitle,
    LeaveTitle,
    LeaveMessage,
    PreventDialogs,
    AllFiles,
    ImageFiles,
    AudioFiles,
    VideoFiles,
    TextFiles,
    ThisPageSays,
    HostSays, // with the host
    EmbeddedPageSays, // with the host
};

class UiText {
public:
    // For a language tag ("zh-CN"; empty for English).
    explicit UiText(const std::string& languageTag);
    // In the language of the desktop the engine runs on.
    static UiText Desktop();

    // The word; the title forms put host in its place.
    std::string operator()(UiWord word, const std::string& host = {}) const;

private:
    enum class Language { English, SimplifiedChinese, TraditionalChinese };
    Language m_language = Language::English;
};
