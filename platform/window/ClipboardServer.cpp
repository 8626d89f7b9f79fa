/*
 * Hands texts from calling threads to one server thread, which claims the selections and answers
 * other programs' requests. Publish stores the text in m_news, writes to an eventfd and waits; Run
 * wakes from poll, and TakeNews claims the selection, copies the outcome to m_owned and reports
 * back through m_served. Between wake-ups Run passes requests to Answer and drops texts whose
 * selection was lost. m_lock covers only the exchange between threads; the connection and
 * m_selections belong to the server thread once it runs.
 */
#include "platform/window/ClipboardServer.h"

#include "platform/window/XConnect.h"
#include "platform/window/XErrorTrap.h"

#include <glog/logging.h>

#include <X11/Xatom.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace winx {

namespace {

Bool IsPropertyNotifyOf(Display*, XEvent* event, XPointer window)
{
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(window);
}

size_t IndexOf(XSelection which)
{
    return which == XSelection::Clipboard ? 0 : 1;
}

} // namespace

ClipboardServer& ClipboardServer::Instance()
{
    // Never destroyed: its thread serves until the process ends.
    static ClipboardServer* server = new ClipboardServer;
    return *server;
}

bool ClipboardServer::Publish(XSelection which, std::optional<SelectionText> content)
{
    std::unique_lock guard(m_lock);
    if (!m_started && !Start())
        return false;
    m_news[IndexOf(which)] = { true, std::move(content) };
    // Tickets only grow, so one pass can release several callers: two texts published for one
    // selection before the thread wakes leave the second in m_news, and m_served = 2 ends both
    // waits.
    unsigned long ticket = ++m_published;
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written; // a full counter wakes the thread just as well
    // The wait releases m_lock, which TakeNews needs. After a timeout the text stays in m_news and
    // may still be served later, although this call returns false.
    bool served
        = m_servedChanged.wait_for(guard, std::chrono::seconds(2), [&] { return m_served >= ticket; });
    return served && m_lastOwned;
}

std::optional<SelectionText> ClipboardServer::OwnText(XSelection which, Window currentOwner)
{
    std::lock_guard guard(m_lock);
    // m_owned is cleared only when the thread reads the SelectionClear, so until then the owner's
    // window is what tells that our text is out of date.
    if (!m_started || currentOwner != m_window)
        return std::nullopt;
    return m_owned[IndexOf(which)];
}

// Runs under the m_lock that Publish holds and before the thread exists, so it may fill in the
// fields the thread later uses alone. A display that fails to open leaves m_started false, and the
// next Publish tries again.
bool ClipboardServer::Start()
{
    XErrorTrap::InstallHandlers();
    m_display = OpenXDisplay();
    if (!m_display) {
        LOG(ERROR) << "clipboard: cannot open the X display";
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // TakeOwnership waits for a PropertyNotify on this window; without this mask it would block
    // forever.
    XSelectInput(m_display, m_window, PropertyChangeMask);
    m_selections[IndexOf(XSelection::Clipboard)].atom = XInternAtom(m_display, "CLIPBOARD", False);
    m_selections[IndexOf(XSelection::Primary)].atom = XA_PRIMARY;
    m_targets = XInternAtom(m_display, "TARGETS", False);
    m_timestamp = XInternAtom(m_display, "TIMESTAMP", False);
    m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    m_textAtom = XInternAtom(m_display, "TEXT", False);
    m_plainUtf8 = XInternAtom(m_display, "text/plain;charset=utf-8", False);
    m_html = XInternAtom(m_display, "text/html", False);
    m_multiple = XInternAtom(m_display, "MULTIPLE", False);
    XSync(m_display, False);
    std::thread([this] { Run(); }).detach();
    m_started = true;
    return true;
}

void ClipboardServer::Run()
{
    for (;;) {
        // Xlib's queue is emptied before each poll: events that earlier calls have already read
        // from the socket would not make it readable again, and poll would sleep on them.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest) {
                Answer(event.xselectionrequest);
            } else if (event.type == SelectionClear) {
                Served* served = Find(event.xselectionclear.selection);
                // A clear read late may be of an ownership that a newer one
                // of ours has replaced since: the server's owner tells.
                if (served && XGetSelectionOwner(m_display, served->atom) != m_window) {
                    // Another program took the selection.
                    served->owner = false;
                    served->content.reset();
                    std::lock_guard guard(m_lock);
                    // Both arrays are indexed by IndexOf, so the offset in m_selections names the
                    // same selection here.
                    m_owned[served - m_selections].reset();
                }
            }
        }
        pollfd fds[] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            TakeNews();
    }
}

void ClipboardServer::TakeNews()
{
    uint64_t count;
    // Empties the counter before m_news is read. A Publish that comes in between costs one idle
    // pass at most; in the opposite order its wake-up could be swallowed and its text left
    // waiting.
    while (read(m_wakeFd, &count, sizeof count) > 0) { }
    News news[2];
    unsigned long ticket = 0;
    {
        // The news is moved out under the lock, and the X round trips below run without it, so
        // callers of OwnText do not wait for the X server.
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < 2; ++i)
            news[i] = std::exchange(m_news[i], News {});
        ticket = m_published;
    }
    bool owned = true;
    for (size_t i = 0; i < 2; ++i) {
        if (!news[i].pending)
            continue;
        m_selections[i].content = std::move(news[i].content);
        TakeOwnership(m_selections[i]);
        owned = owned && m_selections[i].owner;
    }
    std::lock_guard guard(m_lock);
    for (size_t i = 0; i < 2; ++i)
        m_owned[i] = m_selections[i].owner ? m_selections[i].content : std::nullopt;
    // The ticket read together with the news, not m_published, which may have grown since for
    // texts this pass did not take.
    m_served = ticket;
    m_lastOwned = owned;
    m_servedChanged.notify_all();
}

void ClipboardServer::TakeOwnership(Served& served)
{
    // The ICCCM wants a real server time for the ownership: an empty append
    // to a property of our window returns one in its PropertyNotify.
    XChangeProperty(m_display, m_window, m_timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    // Removes only the matching event; requests and clears that arrive meanwhile stay queued for
    // Run.
    XIfEvent(m_display, &event, IsPropertyNotifyOf, reinterpret_cast<XPointer>(&m_window));
    served.ownedSince = event.xproperty.time;
    XSetSelectionOwner(m_display, served.atom, m_window, served.ownedSince);
    // XSetSelectionOwner reports no refusal, so the server is asked who the owner is now.
    served.owner = XGetSelectionOwner(m_display, served.atom) == m_window;
    if (!served.owner)
        LOG(WARNING) << "clipboard: could not take the selection " << served.atom;
}

ClipboardServer::Served* ClipboardServer::Find(Atom selection)
{
    for (Served& served : m_selections)
        if (served.atom == selection)
            return &served;
    return nullptr;
}

void ClipboardServer::Answer(const XSelectionRequestEvent& request)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Old clients name no property: the target then serves as one.
    Atom property = request.property != None ? request.property : request.target;
    const Served* served = Find(request.selection);
    // A request dated before our ownership is meant for the previous owner: with ownedSince 5000,
    // one of time 4990 is refused and one of 5000 is answered.
    bool current = served && (request.time == CurrentTime || request.time >= served->ownedSince);
    // The data has to be in the property before the notify goes out. On a refusal the property
    // stays None, which tells the requestor so.
    if (current && served->owner && request.target != m_multiple && WriteTarget(request, *served, property))
        reply.xselection.property = property;
    XErrorTrap trap(m_display); // the requestor may be gone already
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

// Stores the converted text or list on the requestor's window. False makes Answer send a refusal:
// for an unknown target, a selection without content, a text over the size limit or an X error.
bool ClipboardServer::WriteTarget(const XSelectionRequestEvent& request, const Served& served, Atom property)
{
    XErrorTrap trap(m_display);
    const std::optional<SelectionText>& content = served.content;
    bool html = content && !content->html.empty();
    if (request.target == m_targets) {
        Atom targets[] = { m_targets, m_timestamp, m_utf8, m_plainUtf8, m_textAtom, XA_STRING, m_html };
        // The order of the list matters, as count just cuts it short: 6 leaves out text/html, and
        // 2 keeps only TARGETS and TIMESTAMP for an empty selection.
        int count = content ? (html ? 7 : 6) : 2;
        XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(targets), count);
    } else if (request.target == m_timestamp) {
        // Xlib takes format 32 data as an array of long, even where a long has 64 bits.
        long stamp = static_cast<long>(served.ownedSince);
        XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&stamp), 1);
    } else if (content
        && (request.target == m_utf8 || request.target == m_plainUtf8 || request.target == m_textAtom
            || request.target == XA_STRING || (html && request.target == m_html))) {
        std::string bytes = request.target == XA_STRING ? Utf8ToLatin1(content->text)
            : request.target == m_html                  ? content->html
                                                        : content->text;
        // The extended size is 0 without the big-requests extension. Both sizes count 4-byte
        // units: 65535 gives 262140 - 256 = 261884 bytes, the rest being room for the request
        // itself.
        long limit = XExtendedMaxRequestSize(m_display) ? XExtendedMaxRequestSize(m_display)
                                                        : XMaxRequestSize(m_display);
        if (static_cast<long>(bytes.size()) > limit * 4 - 256)
            return false; // would need an INCR transfer
        // TEXT leaves the encoding to the owner, so its reply is typed UTF8_STRING.
        Atom type = request.target == XA_STRING || request.target == m_html || request.target == m_plainUtf8
            ? request.target
            : m_utf8;
        XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } else {
        return false;
    }
    return !trap.Failed();
}

} // namespace winx
