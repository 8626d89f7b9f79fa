/*
 * Keeps the X input context of one window and turns what the input method reports into
 * WM_IME_COMPOSITION messages. Attach makes the context in the best style the method offers, and
 * Detach drops it, so the object outlives a change of method together with its caret, enabled and
 * focus state. The preedit callbacks edit m_preedit in code points, PostPreedit converts it to
 * UTF-16, and TakeCommit handles committed text. Both end in Post, which queues the text under a
 * serial and sends that serial as wParam. TakeComposition then trades the serial for the text.
 */
#include "platform/window/XimContext.h"

#include "platform/window/ThreadContext.h"
#include "platform/window/Tick.h"
#include "platform/window/Utf16.h"
#include "platform/window/XimServerNudge.h"

#include <algorithm>
#include <vector>

namespace winx {

namespace {

// Compositions not taken by then belong to messages nobody dispatches.
constexpr size_t kMaxPosted = 256;

// Our order of preference among the styles a method offers: callbacks (the
// page shows the preedit), then the method drawing at the spot, then in its
// own window. The status area is never ours to draw.
constexpr XIMStyle kStyles[] = {
    XIMPreeditCallbacks | XIMStatusNothing,
    XIMPreeditCallbacks | XIMStatusNone,
    XIMPreeditPosition | XIMStatusNothing,
    XIMPreeditPosition | XIMStatusNone,
    XIMPreeditNothing | XIMStatusNothing,
    XIMPreeditNothing | XIMStatusNone,
    XIMPreeditNone | XIMStatusNone,
};

std::u32string TextOf(const XIMText& text)
{
    // Each wide character is one code point here, since wchar_t has 32 bits on Linux. A null
    // string yields empty text whatever the length says.
    if (text.encoding_is_wchar) {
        std::u32string out;
        for (unsigned short i = 0; text.string.wide_char && i < text.length; ++i)
            out += static_cast<char32_t>(text.string.wide_char[i]);
        return out;
    }
    // The method was opened under a UTF-8 locale, so multi-byte text is UTF-8.
    return text.string.multi_byte ? DecodeUtf8(text.string.multi_byte) : std::u32string();
}

bool TextChanges(const XIMText* text)
{
    // A text with no string only changes the highlighting.
    return !text
        || (text->encoding_is_wchar ? text->string.wide_char != nullptr : text->string.multi_byte != nullptr);
}

// The result follows the order of kStyles, not the method's own, so the caller can try it from the
// front. It is empty when the query fails; XGetIMValues returns null on success.
std::vector<XIMStyle> OfferedStyles(XIM im)
{
    std::vector<XIMStyle> offered;
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles)
        return offered;
    for (XIMStyle wanted : kStyles) {
        if (std::find(styles->supported_styles, styles->supported_styles + styles->count_styles, wanted)
            != styles->supported_styles + styles->count_styles)
            offered.push_back(wanted);
    }
    XFree(styles);
    return offered;
}

} // namespace

XimContext::XimContext(HWND hwnd)
    : m_hwnd(hwnd)
{
}

// The context belongs to an open method, so this must run before that method is closed.
// XInputMethod's destructor clears its contexts first for that reason.
XimContext::~XimContext()
{
    if (m_ic)
        XDestroyIC(m_ic);
}

void XimContext::Attach(Display* display, XIM im, XFontSet fontSet)
{
    // Attaching again replaces the context: the old one is destroyed and any preedit it showed is
    // reported as gone.
    Detach(false);
    m_display = display;
    // Made right after the method opened, when a starting server may still
    // sit on an answer.
    XimServerNudge nudge(DisplayString(display));
    auto self = reinterpret_cast<XPointer>(this);
    XICCallback start { self, &XimContext::OnPreeditStart };
    XIMCallback done { self, &XimContext::OnPreeditDone };
    XIMCallback draw { self, &XimContext::OnPreeditDraw };
    XIMCallback caret { self, &XimContext::OnPreeditCaret };
    XPoint spot { static_cast<short>(m_caret.left), static_cast<short>(m_caret.bottom) };
    ::Window window = m_hwnd;
    // A method can refuse a style it listed, so each is tried until a context is made. Drawing at
    // the spot needs a font set; without one those styles are passed over.
    for (XIMStyle style : OfferedStyles(im)) {
        XVaNestedList preedit = nullptr;
        if (style & XIMPreeditCallbacks)
            preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, XNSpotLocation, &spot, nullptr);
        else if ((style & XIMPreeditPosition) && fontSet)
            preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontSet, nullptr);
        else if (style & XIMPreeditPosition)
            continue;
        if (preedit) {
            m_ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window,
                XNPreeditAttributes, preedit, nullptr);
            // The nested list holds only pointers to the callbacks and the spot, so those locals
            // must live until XCreateIC has returned. The list itself is ours to free.
            XFree(preedit);
        } else {
            m_ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window, nullptr);
        }
        if (m_ic) {
            m_style = style;
            break;
        }
    }
    if (!m_ic)
        return;
    // The method needs to see the events it asks for (key releases too).
    long wanted = 0;
    XWindowAttributes attributes;
    // XSelectInput replaces this client's whole mask, so the present one is read and merged;
    // otherwise the window would lose the events it already selected.
    if (XGetICValues(m_ic, XNFilterEvents, &wanted, nullptr) == nullptr && wanted
        && XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | wanted);
    // The new context knows nothing of earlier calls, so the remembered caret and focus are handed
    // to it now.
    ApplySpot();
    ApplyFocus();
}

// With `gone` true the context has already been freed along with its method, so only the pointer
// is dropped; destroying it again would be a double free.
void XimContext::Detach(bool gone)
{
    if (m_ic && !gone)
        XDestroyIC(m_ic);
    m_ic = nullptr;
    m_icFocused = false;
    if (!m_preedit.empty()) {
        m_preedit.clear();
        m_preeditCaret = 0;
        PostPreedit();
    }
}

void XimContext::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Cancel comes before the focus is taken away, so the composition is dropped while the context
    // is still active.
    if (!enabled)
        Cancel();
    ApplyFocus();
}

void XimContext::SetFocused(bool focused)
{
    m_focused = focused;
    ApplyFocus();
}

void XimContext::SetCaret(const RECT& caret)
{
    // m_hasCaret lets a first caret of all zeros through, though it may equal the stored
    // rectangle.
    if (m_hasCaret && caret.left == m_caret.left && caret.top == m_caret.top && caret.right == m_caret.right
        && caret.bottom == m_caret.bottom)
        return;
    m_caret = caret;
    m_hasCaret = true;
    ApplySpot();
}

void XimContext::Cancel()
{
    // A reset is a round trip to the server; with callbacks we know whether
    // there is anything to drop.
    if (m_ic && (!m_preedit.empty() || !(m_style & XIMPreeditCallbacks)))
        XFree(Xutf8ResetIC(m_ic));
    // The reset may run callbacks that already emptied the preedit; then nothing is left to
    // report.
    if (!m_preedit.empty()) {
        m_preedit.clear();
        m_preeditCaret = 0;
        PostPreedit();
    }
}

// A key press with keycode 0 is how Xlib delivers committed text; real keys have codes from 8 up
// and are left to the caller. Such an event counts as taken even when the lookup yields no text.
bool XimContext::TakeCommit(XKeyEvent& event)
{
    if (event.type != KeyPress || event.keycode != 0 || !m_ic)
        return false;
    std::vector<char> buffer(64);
    KeySym keysym = NoSymbol;
    Status status = 0;
    int length
        = Xutf8LookupString(m_ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
    // On overflow the returned length is the size needed: for 100 bytes the buffer grows to 101
    // and the same event is looked up again.
    if (status == XBufferOverflow) {
        buffer.resize(static_cast<size_t>(length) + 1);
        length = Xutf8LookupString(
            m_ic, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && length > 0) {
        std::u16string text;
        for (char32_t c : DecodeUtf8(std::string(buffer.data(), static_cast<size_t>(length))))
            AppendUtf16(text, c);
        Post(GCS_RESULTSTR, std::move(text), 0);
    }
    return true;
}

// Serials rise along the queue, so older entries are ones whose messages were passed over. With 5,
// 6, 7 queued, asking for 6 drops 5, returns 6 and keeps 7; asking for 5 afterwards returns false
// and drops nothing.
bool XimContext::TakeComposition(WPARAM serial, IMECOMPOSITION* out)
{
    while (!m_posted.empty() && m_posted.front().serial < serial)
        m_posted.pop_front();
    if (m_posted.empty() || m_posted.front().serial != serial)
        return false;
    *out = std::move(m_posted.front());
    m_posted.pop_front();
    return true;
}

int XimContext::OnPreeditStart(XIC, XPointer self, XPointer)
{
    auto* context = reinterpret_cast<XimContext*>(self);
    // Nothing is posted yet; the first draw tells the window.
    context->m_preedit.clear();
    context->m_preeditCaret = 0;
    return -1; // no limit on the preedit's length
}

void XimContext::OnPreeditDone(XIM, XPointer self, XPointer)
{
    auto* context = reinterpret_cast<XimContext*>(self);
    if (context->m_preedit.empty())
        return;
    context->m_preedit.clear();
    context->m_preeditCaret = 0;
    context->PostPreedit();
}

void XimContext::OnPreeditDraw(XIM, XPointer self, XPointer data)
{
    auto* context = reinterpret_cast<XimContext*>(self);
    auto* draw = reinterpret_cast<XIMPreeditDrawCallbackStruct*>(data);
    if (!draw)
        return;
    std::u32string& preedit = context->m_preedit;
    if (TextChanges(draw->text)) {
        // The range is clamped to the current text before replacing. In "abcd", first 1 and length
        // 2 with "X" give "aXd"; first 9 becomes 4 and appends. A null text deletes the range.
        auto first = static_cast<size_t>(std::clamp(draw->chg_first, 0, static_cast<int>(preedit.size())));
        auto length
            = static_cast<size_t>(std::clamp(draw->chg_length, 0, static_cast<int>(preedit.size() - first)));
        preedit.replace(first, length, draw->text ? TextOf(*draw->text) : std::u32string());
    }
    context->m_preeditCaret = std::clamp(draw->caret, 0, static_cast<int>(preedit.size()));
    context->PostPreedit();
}

void XimContext::OnPreeditCaret(XIM, XPointer self, XPointer data)
{
    auto* context = reinterpret_cast<XimContext*>(self);
    auto* move = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(data);
    if (!move)
        return;
    int size = static_cast<int>(context->m_preedit.size());
    int position = context->m_preeditCaret;
    switch (move->direction) {
    case XIMForwardChar:
        ++position;
        break;
    case XIMBackwardChar:
        --position;
        break;
    case XIMLineStart:
        position = 0;
        break;
    case XIMLineEnd:
        position = size;
        break;
    case XIMAbsolutePosition:
        position = move->position;
        break;
    default:
        break; // word and line moves have no meaning in a one-line preedit
    }
    // Stepping back from 0 stays at 0. The final position is also written back, because the method
    // reads it from the structure.
    context->m_preeditCaret = std::clamp(position, 0, size);
    move->position = context->m_preeditCaret;
    context->PostPreedit();
}

void XimContext::ApplyFocus()
{
    // Only a change reaches the server. Without a context this is false, and the state is applied
    // once Attach makes one.
    bool wanted = m_ic && m_enabled && m_focused;
    if (wanted == m_icFocused)
        return;
    m_icFocused = wanted;
    if (wanted)
        XSetICFocus(m_ic);
    else if (m_ic)
        XUnsetICFocus(m_ic);
}

void XimContext::ApplySpot()
{
    if (!m_ic || !m_hasCaret || !(m_style & (XIMPreeditCallbacks | XIMPreeditPosition)))
        return;
    // The spot is where the preedit's baseline starts; under the caret, the
    // candidate window does not cover the line being typed.
    XPoint spot { static_cast<short>(m_caret.left), static_cast<short>(m_caret.bottom) };
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(m_ic, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
}

void XimContext::PostPreedit()
{
    std::u16string text;
    int caret = 0;
    // The caret counts code points while the message needs UTF-16 units. For U+1F600 followed by
    // "a", caret 1 becomes 2, and caret 2, at the end, becomes 3.
    for (size_t i = 0; i < m_preedit.size(); ++i) {
        if (static_cast<int>(i) == m_preeditCaret)
            caret = static_cast<int>(text.size());
        AppendUtf16(text, m_preedit[i]);
    }
    if (m_preeditCaret >= static_cast<int>(m_preedit.size()))
        caret = static_cast<int>(text.size());
    // Methods often draw the same preedit twice; the window hears it once.
    if (text.empty() && !m_preeditShown)
        return;
    if (m_preeditShown && text == m_shownText && caret == m_shownCaret)
        return;
    // An empty text after a shown one is posted once, to say the composition is gone; this flag
    // then silences further empty ones.
    m_preeditShown = !text.empty();
    m_shownText = text;
    m_shownCaret = caret;
    Post(GCS_COMPSTR, std::move(text), caret);
}

void XimContext::Post(DWORD kind, std::u16string text, int caret)
{
    // When full, the oldest entry goes, and TakeComposition returns false for its message.
    if (m_posted.size() >= kMaxPosted)
        m_posted.pop_front();
    WPARAM serial = m_nextSerial++;
    m_posted.push_back(IMECOMPOSITION { serial, kind, std::move(text), caret });
    MSG msg {};
    msg.hwnd = m_hwnd;
    msg.message = WM_IME_COMPOSITION;
    msg.wParam = serial;
    msg.lParam = static_cast<LPARAM>(kind);
    msg.time = TickCount();
    // The message goes to the calling thread's context, so this must run on the window's own
    // thread.
    ThreadContext::Current().Post(msg, false);
}

} // namespace winx
