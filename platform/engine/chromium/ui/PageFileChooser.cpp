/*
 * Opens a file chooser in two steps: OnOpened asks for the input's accept attribute, and the reply
 * leads to Show, which creates the window. The window's closure sends the chosen paths to the
 * input or fires a cancel event, then posts the window's removal. Close and Show both raise
 * m_serial, and a reply or removal task carrying an older number leaves the current chooser alone.
 * The last folder is shared by the browsers of the process under a mutex.
 */
#include "platform/engine/chromium/ui/PageFileChooser.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/ChromiumBrowser.h"
#include "platform/engine/chromium/ui/FileChooserWindow.h"
#include "platform/window/WinApi.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// The folder the person last chose from, for every browser of the process.
std::mutex g_folderMutex;
std::string g_lastFolder;

std::string StartFolder()
{
    std::lock_guard lock(g_folderMutex);
    if (!g_lastFolder.empty())
        return g_lastFolder;
    const char* home = std::getenv("HOME");
    // An unset HOME and an empty one both start at the root.
    return home && *home ? home : "/";
}

// An attribute of the node DOM.describeNode described (names and values
// alternate), empty when it has none or the node is gone.
std::string AttributeOf(const DevToolsReply& reply, const std::string& name)
{
    if (!reply.ok || !reply.result.contains("node"))
        return std::string();
    const Json& attributes = reply.result["node"].value("attributes", Json::array());
    // Asking for i + 1 in range ignores a name without a value at the end. With type, file,
    // accept, .png the names sit at 0 and 2, and accept gives .png.
    for (size_t i = 0; attributes.is_array() && i + 1 < attributes.size(); i += 2)
        if (attributes[i] == name && attributes[i + 1].is_string())
            return attributes[i + 1].get<std::string>();
    return std::string();
}

// A chooser the person dismissed tells the input, as Chromium's own does
// (a page that is going away hears nothing).
void FireCancel(CefRefPtr<ChromiumBrowser> browser, int backendNodeId)
{
    // The function call needs an object id, so the backend node id is resolved first; if that
    // fails, no event is fired.
    browser->Command("DOM.resolveNode", { { "backendNodeId", backendNodeId } }, [browser](const DevToolsReply& reply) {
        if (!reply.ok || !reply.result.contains("object") || !reply.result["object"].contains("objectId"))
            return;
        browser->Command("Runtime.callFunctionOn",
            { { "objectId", reply.result["object"]["objectId"] },
                { "functionDeclaration",
                    "function () { this.dispatchEvent(new Event('cancel', { bubbles: true })); }" } });
    });
}

} // namespace

PageFileChooser::PageFileChooser(ChromiumBrowser& browser)
    : m_browser(browser)
{
}

PageFileChooser::~PageFileChooser() = default;

void PageFileChooser::OnOpened(const Json& params)
{
    auto node = params.find("backendNodeId");
    // Without an integer id there is no input to give files to. The event is dropped before Close,
    // so a chooser already open stays.
    if (node == params.end() || !node->is_number_integer())
        return;
    const int backendNodeId = node->get<int>();
    auto mode = params.find("mode");
    const bool multiple
        = mode != params.end() && mode->is_string() && mode->get<std::string>() == "selectMultiple";
    Close();
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    // Read after Close has raised it, so the number belongs to this request. Another Close or
    // OnOpened before the reply makes the two differ, and no window opens for it.
    unsigned serial = m_serial;
    m_browser.Command("DOM.describeNode", { { "backendNodeId", backendNodeId } },
        [browser, serial, backendNodeId, multiple](const DevToolsReply& reply) {
            PageFileChooser& chooser = browser->FileChooser();
            // A failed lookup still opens the chooser, with an empty accept.
            if (chooser.m_serial == serial)
                chooser.Show(backendNodeId, multiple, AttributeOf(reply, "accept"));
        });
}

void PageFileChooser::Show(int backendNodeId, bool multiple, const std::string& accept)
{
    CefRefPtr<ChromiumBrowser> browser = &m_browser;
    unsigned serial = ++m_serial;
    auto done = [browser, serial, backendNodeId](const std::vector<std::string>& paths) {
        if (!paths.empty()) {
            std::lock_guard lock(g_folderMutex);
            g_lastFolder = std::filesystem::path(paths.front()).parent_path().string();
        }
        // Chosen files are sent whatever the serial is now; a cancel is reported only while this
        // chooser is still the current one.
        if (!paths.empty())
            browser->Command(
                "DOM.setFileInputFiles", { { "files", paths }, { "backendNodeId", backendNodeId } });
        else if (browser->FileChooser().m_serial == serial)
            FireCancel(browser, backendNodeId);
        // The window is still on the stack here; it goes afterwards.
        CefPostTask(TID_UI, CefCreateClosureTask([browser, serial] {
            PageFileChooser& chooser = browser->FileChooser();
            if (chooser.m_serial != serial || !chooser.m_window)
                return;
            // The keyboard goes back to the page, unless the person took it elsewhere.
            const bool refocus = GetFocus() == chooser.m_window->Window();
            // The focus is compared before this line because the window's handle is needed for it.
            chooser.m_window.reset();
            HWND view = browser->GetWindowHandle();
            if (refocus && view)
                SetFocus(view);
        }));
    };
    m_window = std::make_unique<FileChooserWindow>(
        multiple, FileTypeFilter(accept), StartFolder(), m_browser.GetWindowHandle(), std::move(done));
}

void PageFileChooser::Close()
{
    // Raising the serial also voids a describeNode reply or a removal task that is still under
    // way.
    ++m_serial;
    m_window.reset();
}
