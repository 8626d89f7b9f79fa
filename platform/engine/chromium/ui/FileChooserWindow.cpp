#include "platform/engine/chromium/ui/FileChooserWindow.h"

#include "platform/engine/CefBase.h"
#include "platform/engine/chromium/TextPainter.h"
#include "platform/engine/chromium/ui/DialogParts.h"
#include "platform/engine/chromium/ui/UiText.h"
#include "platform/window/WinApi.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using DialogParts::kAccent;
using DialogParts::kBorder;
using DialogParts::kFieldBorder;

constexpr char16_t kClassName[] = u"ZumbraEngineFileChooser";
constexpr auto kDoubleClick = std::chrono::milliseconds(500);
constexpr uint32_t kSelectedUnfocused = 0xdadce0;

std::string WithSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace

DialogBox FileChooserWindow::EntryBox()
{
    return { kPadding, 44, kWidth - 2 * kPadding, 28 };
}

DialogBox FileChooserWindow::ListBox()
{
    return { kPadding, kListTop, kWidth - 2 * kPadding, kListBottom - kListTop };
}

DialogBox FileChooserWindow::OpenBox()
{
    return { kWidth - kPadding - 96, kHeight - kPadding - 32, 96, 32 };
}

DialogBox FileChooserWindow::FilterBox()
{
    return { kPadding, kHeight - kPadding - 32, 240, 32 };
}

DialogBox FileChooserWindow::CancelBox()
{
    DialogBox open = OpenBox();
    return { open.x - 8 - 96, open.y, 96, 32 };
}

FileChooserWindow::FileChooserWindow(bool multiple, const FileTypeFilter& filter, const std::string& folder,
    HWND browserWindow, std::function<void(const std::vector<std::string>&)> done)
    : m_multiple(multiple)
    , m_filter(filter)
    , m_showAll(filter.Empty())
    , m_focus(filter.Empty() ? std::vector { Part::Entry, Part::List, Part::Cancel, Part::Open }
                             : std::vector { Part::Entry, Part::List, Part::Filter, Part::Cancel, Part::Open },
          Part::Entry)
    , m_done(std::move(done))
{
    EnterFolder(folder);
    POINT at = DialogParts::CentredOver(browserWindow, kWidth, kHeight);
    std::u16string title
        = CefString(UiText::Desktop()(multiple ? UiWord::OpenFilesTitle : UiWord::OpenFileTitle))
              .ToString16();
    if (Open(kClassName, title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, at.x, at.y, kWidth, kHeight,
            DialogParts::OwnerOf(browserWindow)))
        SetFocus(m_hwnd);
    else
        Finish({});
}

FileChooserWindow::~FileChooserWindow()
{
    Close();
    Finish({});
}

void FileChooserWindow::EnterFolder(const std::string& folder)
{
    std::error_code error;
    // Resolves links and .. as far as the path exists, so the entry shows the real location; on an
    // error the folder is kept as given.
    fs::path path = fs::weakly_canonical(fs::path(folder.empty() ? "/" : folder), error);
    m_folder = error ? folder : path.string();
    m_entries = ListFolder(m_folder, Listed());
    m_selected.clear();
    m_current = -1;
    m_top = 0;
    m_typed = CefString(WithSlash(m_folder)).ToString16();
    m_typedAllSelected = true;
    m_message.clear();
}

const FileTypeFilter& FileChooserWindow::Listed() const
{
    static const FileTypeFilter everything;
    return m_showAll ? everything : m_filter;
}

void FileChooserWindow::ToggleFilter()
{
    m_showAll = !m_showAll;
    m_entries = ListFolder(m_folder, Listed());
    m_selected.clear();
    m_current = -1;
    m_top = 0;
}

std::string FileChooserWindow::PathOf(const FolderEntry& entry) const
{
    return (fs::path(m_folder) / entry.name).lexically_normal().string();
}

int FileChooserWindow::Rows() const
{
    // Whole rows only: (340 - 84 - 2) / 24 = 10, the 2 being the frame's top and bottom lines; the
    // 14 pixels left over hold no row.
    return (kListBottom - kListTop - 2) / kRowHeight;
}

int FileChooserWindow::RowAt(int y) const
{
    // The division rounds towards zero, so y = 84 would also give row 0; the y > kListTop test
    // rejects it. The strip under the tenth row gives 10 and fails row < Rows().
    int row = (y - kListTop - 1) / kRowHeight;
    int index = m_top + row;
    return y > kListTop && row < Rows() && index < static_cast<int>(m_entries.size()) ? index : -1;
}

void FileChooserWindow::ScrollTo(int index)
{
    if (index < 0)
        return;
    if (index < m_top)
        m_top = index;
    else if (index >= m_top + Rows())
        m_top = index - Rows() + 1;
}

void FileChooserWindow::Select(int index, bool toggle)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    // Toggling is for files; a folder replaces the selection even with Ctrl held. A folder
    // selected first can still be joined by Ctrl+clicked files, which is why Choose() skips
    // folders when it collects paths.
    if (toggle && m_multiple && !m_entries[static_cast<size_t>(index)].folder) {
        if (!m_selected.erase(index))
            m_selected.insert(index);
    } else {
        m_selected = { index };
    }
    m_current = index;
    ScrollTo(index);
    m_message.clear();
}

void FileChooserWindow::OpenEntry(int index)
{
    // The index is used unchecked, so it must be valid. EnterFolder() replaces m_entries and with
    // it this entry, so the path is built before the call.
    const FolderEntry& entry = m_entries[static_cast<size_t>(index)];
    if (entry.folder)
        EnterFolder(PathOf(entry));
    else
        Finish({ PathOf(entry) });
}

void FileChooserWindow::ChooseTyped()
{
    std::string typed = CefString(m_typed).ToString();
    fs::path path(typed);
    // A relative path starts at the folder shown. An emptied entry gives that folder itself, so
    // EnterFolder() reloads it and restores the text.
    if (path.is_relative())
        path = fs::path(m_folder) / path;
    std::error_code error;
    if (fs::is_directory(path, error))
        EnterFolder(path.string());
    else if (fs::is_regular_file(path, error))
        Finish({ path.lexically_normal().string() });
    else
        m_message = "No such file or folder: " + typed;
}

void FileChooserWindow::Choose()
{
    std::string typed = CefString(m_typed).ToString();
    // The typed text decides while the entry has the focus or nothing is selected, otherwise the
    // selection does. Click() moves the focus to Open first, so a click there with rows selected
    // takes the rows. Text equal to the folder with its slash means nothing was typed, and the
    // dialog stays as it is.
    if (m_focus.Current() == Part::Entry || m_selected.empty()) {
        if (typed != WithSlash(m_folder))
            ChooseTyped();
        return;
    }
    if (m_selected.size() == 1 && m_entries[static_cast<size_t>(*m_selected.begin())].folder) {
        OpenEntry(*m_selected.begin());
        return;
    }
    std::vector<std::string> paths;
    for (int index : m_selected)
        if (!m_entries[static_cast<size_t>(index)].folder)
            paths.push_back(PathOf(m_entries[static_cast<size_t>(index)]));
    if (!paths.empty())
        Finish(paths);
}

void FileChooserWindow::Click(int x, int y)
{
    if (EntryBox().Contains(x, y)) {
        m_focus.Set(Part::Entry);
    } else if (OpenBox().Contains(x, y)) {
        m_focus.Set(Part::Open);
        Choose();
    } else if (CancelBox().Contains(x, y)) {
        Finish({});
    } else if (!m_filter.Empty() && FilterBox().Contains(x, y)) {
        m_focus.Set(Part::Filter);
        ToggleFilter();
    } else if (ListBox().Contains(x, y)) {
        m_focus.Set(Part::List);
        int index = RowAt(y);
        auto now = std::chrono::steady_clock::now();
        // Two button releases on the same row within 500 ms make a double click. The stored row
        // then goes back to -1, so a third quick click does not open whatever sits in that row of
        // the folder just entered.
        bool twice = index >= 0 && index == m_lastClickRow && now - m_lastClick < kDoubleClick;
        m_lastClickRow = twice ? -1 : index;
        m_lastClick = now;
        if (twice)
            OpenEntry(index);
        else
            Select(index, m_ctrlDown);
    }
}

LRESULT FileChooserWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Kept because WM_DESTROY clears m_hwnd, while the DefWindowProcW() call at the end still
    // needs the handle.
    HWND hwnd = m_hwnd;
    switch (msg) {
    case WM_PAINT:
        break;
    case WM_LBUTTONUP:
        Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSEWHEEL: {
        // The furthest scroll position: 25 entries and ten rows give 15. The floor of 0 serves
        // listings shorter than the view and keeps the bounds of clamp() in order.
        int last = std::max(0, static_cast<int>(m_entries.size()) - Rows());
        m_top = std::clamp(m_top + (GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3), 0, last);
        break;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_CONTROL:
            m_ctrlDown = true;
            break;
        case VK_TAB:
            m_focus.Tab(GetKeyState(VK_SHIFT) < 0);
            break;
        case VK_ESCAPE:
            Finish({});
            break;
        case VK_RETURN:
            if (m_focus.Current() == Part::Cancel)
                Finish({});
            else if (m_focus.Current() == Part::List && m_selected.size() == 1)
                OpenEntry(*m_selected.begin());
            else
                Choose();
            break;
        case VK_SPACE:
            if (m_focus.Current() == Part::Filter)
                ToggleFilter();
            break;
        case VK_UP:
        case VK_DOWN:
            if (m_focus.Current() == Part::Filter)
                ToggleFilter();
            else if (m_focus.Current() == Part::List || m_focus.Current() == Part::Entry) {
                // From the entry the arrows move into the list. With no current row (-1) in a
                // listing that has entries, Down gives 0 and Up gives -2, clamped to 0, so either
                // selects the first row.
                m_focus.Set(Part::List);
                int step = wParam == VK_DOWN ? 1 : -1;
                Select(std::clamp(m_current + step, 0, static_cast<int>(m_entries.size()) - 1), false);
            }
            break;
        case VK_BACK:
            if (m_focus.Current() == Part::Entry) {
                // m_typed holds UTF-16 units: when the last one is a low surrogate (0xDC00 to
                // 0xDFFF) its partner goes too, so an emoji stored as two units is removed whole.
                if (m_typedAllSelected)
                    m_typed.clear();
                else if (!m_typed.empty())
                    m_typed.resize(m_typed.size()
                        - ((m_typed.back() & 0xFC00) == 0xDC00 && m_typed.size() >= 2 ? 2 : 1));
                m_typedAllSelected = false;
            }
            break;
        default:
            break;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_CONTROL)
            m_ctrlDown = false;
        break;
    case WM_CHAR:
        if (m_focus.Current() == Part::Entry && wParam >= 0x20 && wParam != 0x7f) {
            if (m_typedAllSelected)
                m_typed.clear();
            m_typedAllSelected = false;
            m_typed.push_back(static_cast<char16_t>(wParam));
        }
        break;
    // Returns before DefWindowProcW(), whose standard reply to WM_CLOSE is to destroy the window;
    // here the cancel is reported instead.
    case WM_CLOSE:
        Finish({});
        return 0;
    case WM_DESTROY:
        m_hwnd = 0;
        Finish({});
        break;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Every handled message may have changed what shows.
    if (m_hwnd && m_done)
        Paint();
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void FileChooserWindow::Render(TextPainter& painter) const
{
    painter.Frame(0, 0, kWidth, kHeight, kBorder);
    TextStyle title = JsDialogLayout::TitleStyle();
    painter.Text(
        kPadding, 14, UiText::Desktop()(m_multiple ? UiWord::OpenFilesTitle : UiWord::OpenFileTitle), title);

    Part focused = m_focus.Current();
    DialogBox entry = EntryBox();
    bool entryFocused = focused == Part::Entry;
    painter.Frame(entry.x, entry.y, entry.width, entry.height, entryFocused ? kAccent : kFieldBorder,
        entryFocused ? 2 : 1);
    TextStyle field = JsDialogLayout::LabelStyle();
    field.width = entry.width - 12;
    field.wrap = false;
    std::string typed = CefString(m_typed).ToString();
    TextExtent size = TextPainter::Measure(typed, field);
    if (entryFocused && m_typedAllSelected && !typed.empty())
        painter.Fill(
            entry.x + 5, entry.y + 5, std::min(size.width, field.width) + 2, entry.height - 10, 0xc8dcf8);
    painter.Text(entry.x + 6, entry.y + (entry.height - size.height) / 2, typed, field);
    if (entryFocused)
        painter.Fill(
            entry.x + 6 + std::min(size.width, field.width), entry.y + 5, 1, entry.height - 10, 0x202124);

    DialogBox list = ListBox();
    painter.Frame(list.x, list.y, list.width, list.height, focused == Part::List ? kAccent : kFieldBorder,
        focused == Part::List ? 2 : 1);
    TextStyle row = JsDialogLayout::LabelStyle();
    row.width = list.width - 16;
    row.wrap = false;
    int rows = Rows();
    for (int r = 0; r < rows && m_top + r < static_cast<int>(m_entries.size()); ++r) {
        int index = m_top + r;
        const FolderEntry& e = m_entries[static_cast<size_t>(index)];
        int top = kListTop + 1 + r * kRowHeight;
        bool selected = m_selected.count(index) != 0;
        if (selected)
            painter.Fill(list.x + 2, top, list.width - 4, kRowHeight,
                focused == Part::List ? kAccent : kSelectedUnfocused);
        TextStyle style = row;
        style.rgb = selected && focused == Part::List ? 0xffffff : 0x202124;
        std::string shown = (e.folder ? "📁 " : "📄 ") + e.name + (e.folder && e.name != ".." ? "/" : "");
        int textHeight = TextPainter::Measure(shown, style).height;
        painter.Text(list.x + 8, top + (kRowHeight - textHeight) / 2, shown, style);
    }
    if (!m_message.empty()) {
        TextStyle error = JsDialogLayout::LabelStyle();
        error.rgb = 0xc5221f;
        error.width = kWidth - 2 * kPadding;
        error.wrap = false;
        painter.Text(kPadding, kListBottom + 8, m_message, error);
    }
    if (!m_filter.Empty()) {
        DialogBox filter = FilterBox();
        painter.Fill(filter.x, filter.y, filter.width, filter.height, 0xffffff);
        painter.Frame(filter.x, filter.y, filter.width, filter.height, kFieldBorder);
        TextStyle label = JsDialogLayout::LabelStyle();
        label.width = filter.width - 32;
        label.wrap = false;
        std::string shown = m_showAll ? UiText::Desktop()(UiWord::AllFiles) : m_filter.Label();
        int textHeight = TextPainter::Measure(shown, label).height;
        painter.Text(filter.x + 8, filter.y + (filter.height - textHeight) / 2, shown, label);
        painter.Text(filter.x + filter.width - 20, filter.y + (filter.height - textHeight) / 2, "▾", label);
        if (focused == Part::Filter)
            DialogParts::Ring(painter, filter);
    }
    const UiText text = UiText::Desktop();
    DialogParts::Button(painter, CancelBox(), text(UiWord::Cancel), false);
    DialogParts::Button(painter, OpenBox(), text(UiWord::Open), true);
    if (focused == Part::Cancel)
        DialogParts::Ring(painter, CancelBox());
    if (focused == Part::Open)
        DialogParts::Ring(painter, OpenBox());
}

void FileChooserWindow::Paint()
{
    if (!m_hwnd)
        return;
    TextPainter painter(kWidth, kHeight);
    Render(painter);
    painter.Show(m_hwnd);
}

void FileChooserWindow::Finish(const std::vector<std::string>& paths)
{
    if (!m_done)
        return;
    // Moved out and cleared before the call, so a callback that leads back here finds m_done empty
    // and returns, and the result goes out once.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(paths);
}
