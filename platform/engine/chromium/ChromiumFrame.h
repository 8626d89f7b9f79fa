// One frame of a page target, as the engine API shows it. The DevTools
// frame id (a string) maps to a run-wide numeric identifier; the frame keeps
// its current URL and the id of its default script context so that scripts
// run in the right document. The main frame outlives the browser's target:
// when the engine is started again it takes the new target's frame id.
#pragma once

#include "platform/engine/CefBrowser.h"

#include <mutex>
#include <string>

class ChromiumBrowser;

class ChromiumFrame : public CefFrame {
public:
    ChromiumFrame(
        CefRefPtr<ChromiumBrowser> browser, int64_t identifier, std::string devToolsId, bool isMain);

    bool IsValid() override;
    void LoadURL(const CefString& url) override;
    void LoadString(const CefString& string_val, const CefString& url) override;
    void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
    bool IsMain() override { return m_isMain; }
    bool IsFocused() override { return m_isMain; }
    CefString GetName() override;
    int64_t GetIdentifier() override { return m_identifier; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;

    std::string DevToolsId();
    // The main frame's new target (after an engine restart).
    void Retarget(const std::string& devToolsId);
    void SetParentId(const std::string& parentId);
    void Navigated(const std::string& url, const std::string& name);
    void SetContext(int contextId);
    int Context();
    // The browser closed: the frame no longer acts.
    void Detach();

private:
    std::mutex m_mutex;
    CefRefPtr<ChromiumBrowser> m_browser;
    const int64_t m_identifier;
    std::string m_devToolsId;
    const bool m_isMain;
    std::string m_parentId;
    std::string m_url;
    std::string m_name;
    int m_contextId = 0;
    IMPLEMENT_REFCOUNTING(ChromiumFrame);
};
