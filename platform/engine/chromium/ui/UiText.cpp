/*
 * Looks up the layer's own interface words in one of three fixed tables. The constructor turns a
 * language tag into a table choice, and the call operator indexes that table by UiWord and fills
 * in the host. The tables and the enum share one order, so a change to one has to be made in all.
 */
#include "platform/engine/chromium/ui/UiText.h"

#include "platform/engine/chromium/ChromiumEngine.h"

#include <array>
#include <cstddef>

namespace {

// Counted from the last enumerator (16 + 1 = 17), so a word added after it must be named here. A
// table with too few entries still compiles and leaves null pointers at its end.
constexpr size_t kWords = static_cast<size_t>(UiWord::EmbeddedPageSays) + 1;
using Words = std::array<const char*, kWords>;

// In UiWord's order; "%s" is the host.
constexpr Words kEnglish = {
    "OK",
    "Cancel",
    "Leave",
    "Open",
    "Open File",
    "Open Files",
    "Leave site?",
    "Changes that you made may not be saved.",
    "Prevent this page from creating additional dialogs",
    "All files",
    "Image files",
    "Audio files",
    "Video files",
    "Text files",
    "This page says",
    "%s says",
    "An embedded page at %s says",
};
constexpr Words kSimplifiedChinese = {
    "确定",
    "取消",
    "离开",
    "打开",
    "打开文件",
    "打开文件",
    "要离开此网站吗？",
    "系统可能不会保存您所做的更改。",
    "禁止此网页再显示对话框",
    "所有文件",
    "图片文件",
    "音频文件",
    "视频文件",
    "文本文件",
    "此网页显示",
    "%s 显示",
    "%s 上的嵌入式网页显示",
};
constexpr Words kTraditionalChinese = {
    "確定",
    "取消",
    "離開",
    "開啟",
    "開啟檔案",
    "開啟檔案",
    "要離開這個網站嗎？",
    "系統可能不會儲存你所做的變更。",
    "禁止這個網頁再顯示對話方塊",
    "所有檔案",
    "圖片檔案",
    "音訊檔案",
    "影片檔案",
    "文字檔案",
    "這個網頁顯示",
    "%s 顯示",
    "%s 上的嵌入式網頁顯示",
};

} // namespace

UiText::UiText(const std::string& languageTag)
{
    // The Traditional tags are tested first because they also match the "zh-" prefix below. Any
    // other tag with that prefix, such as zh-SG, gets Simplified.
    if (languageTag == "zh-TW" || languageTag == "zh-HK" || languageTag == "zh-MO")
        m_language = Language::TraditionalChinese;
    else if (languageTag == "zh" || languageTag.rfind("zh-", 0) == 0)
        m_language = Language::SimplifiedChinese;
}

UiText UiText::Desktop()
{
    return UiText(ChromiumEngine::Instance().PageLocale());
}

std::string UiText::operator()(UiWord word, const std::string& host) const
{
    const Words& words = m_language == Language::SimplifiedChinese ? kSimplifiedChinese
        : m_language == Language::TraditionalChinese               ? kTraditionalChinese
                                                                   : kEnglish;
    std::string text = words[static_cast<size_t>(word)];
    // Only the first "%s" is replaced, and words without one ignore the host.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, host);
    return text;
}
