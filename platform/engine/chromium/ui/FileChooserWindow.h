// The engine's own file chooser for a page's <input type=file>: a dialog
// centred over the browser's top-level window and transient for it, with
// the folder's path in an editable entry, the folder's listing (Unicode
// names, folders first), and Cancel and Open. A click selects an entry
// (Ctrl+click adds and removes entries when the input takes several files),
// a double click or Enter opens a folder or chooses the files, Up and Down
// move the selection, the wheel scrolls; a path typed into the entry and
// Enter (or Open) opens that folder or chooses that file. When the input
// accepts only some types, the listing shows folders and matching files,
// and the filter box below it (a click, or Space and Up/Down while it has
// the focus) switches to all files and back. Tab moves the focus, Escape or
// closing the window cancels. Lives on the engine UI
// thread.
#pragma once

#include "platform/engine/chromium/OwnedWindow.h"
#include "platform/engine/chromium/ui/FocusCycle.h"
#include "platform/engine/chromium/ui/FolderListing.h"
#include "platform/engine/chromium/ui/JsDialogLayout.h"
#include "platform/window/WinTypes.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

class TextPainter;

class FileChooserWindow : public OwnedWindow {
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 420;
    static constexpr int kPadding = 16;
    static constexpr int kListTop = 84;
    static constexpr int kRowHeight = 24;
    static constexpr int kListBottom = kHeight - 80;

    // done(paths) runs once: the chosen files, none when cancelled.
    FileChooserWindow(bool multiple, const FileTypeFilter& filter, const std::string& folder,
        HWND browserWindow, std::function<void(const std::vector<std::string>&)> done);
    ~FileChooserWindow() override;

    HWND Window() const { return m_hwnd; }
    const std::string& Folder() const { return m_folder; }
    // What the listing shows now: matching files, or all of them.
    const FileTypeFilter& Listed() const;
    // Where the parts are, for the window and the tests alike.
    static DialogBox EntryBox();
    static DialogBox ListBox();
    static DialogBox CancelBox();
    static DialogBox OpenBox();
    static DialogBox FilterBox();

private:
    enum class Part { Entry, List, Filter, Cancel, Open };
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    void Render(TextPainter& painter) const;
    void EnterFolder(const std::string& folder);
    void ToggleFilter();
    // Open: the typed path, else the selected entries.
    void Choose();
    void ChooseTyped();
    void OpenEntry(int index);
    void Click(int x, int y);
    void Select(int index, bool toggle);
    void ScrollTo(int index);
    int Rows() const;
    int RowAt(int y) const;
    std::string PathOf(const FolderEntry& entry) const;
    void Finish(const std::vector<std::string>& paths);

    const bool m_multiple;
    const FileTypeFilter m_filter;
    bool m_showAll;
    std::string m_folder;
    std::vector<FolderEntry> m_entries;
    std::set<int> m_selected;
    int m_current = -1;
    int m_top = 0;
    std::u16string m_typed;
    bool m_typedAllSelected = true; // the next character replaces the entry's text
    std::string m_message;
    FocusCycle<Part> m_focus;
    bool m_ctrlDown = false;
    int m_lastClickRow = -1;
    std::chrono::steady_clock::time_point m_lastClick {};
    std::function<void(const std::vector<std::string>&)> m_done;
};
