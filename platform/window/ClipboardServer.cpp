#include "platform/window/ClipboardServer.h"

#include "platform/window/XConnect.h"
#include "platform/window/XErrorTrap.h"

#include <glog/logging.h>

#include <X11/Xatom.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace winx {

namespace {

std::string ToLatin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = lead;
        if (length == 2 && i + 1 < utf8.size())
            cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        out += (length == 1 || (length == 2 && cp <= 0xFF)) ? static_cast<char>(cp) : '?';
        i += length;
    }
    return out;
}

Bool IsPropertyNotifyOf(Display*, XEvent* event, XPointer window)
{
    return event->type == PropertyNotify && event->xproperty.window == *reinterpret_cast<Window*>(window);
}

} // namespace

ClipboardServer& ClipboardServer::Instance()
{
    // Never destroyed: its thread serves until the process ends.
    static ClipboardServer* server = new ClipboardServer;
    return *server;
}

bool ClipboardServer::Publish(std::optional<std::string> utf8)
{
    std::unique_lock guard(m_lock);
    if (!m_started && !Start())
        return false;
    m_news = std::move(utf8);
    m_hasNews = true;
    unsigned long ticket = ++m_published;
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written; // a full counter wakes the thread just as well
    bool served
        = m_servedChanged.wait_for(guard, std::chrono::seconds(2), [&] { return m_served >= ticket; });
    return served && m_lastOwned;
}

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
    XSelectInput(m_display, m_window, PropertyChangeMask);
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_targets = XInternAtom(m_display, "TARGETS", False);
    m_timestamp = XInternAtom(m_display, "TIMESTAMP", False);
    m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    m_textAtom = XInternAtom(m_display, "TEXT", False);
    m_multiple = XInternAtom(m_display, "MULTIPLE", False);
    XSync(m_display, False);
    std::thread([this] { Run(); }).detach();
    m_started = true;
    return true;
}

void ClipboardServer::Run()
{
    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest) {
                Answer(event.xselectionrequest);
            } else if (event.type == SelectionClear && event.xselectionclear.selection == m_clipboard) {
                m_owner = false; // another program took the clipboard
                m_text.reset();
            }
        }
        pollfd fds[] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            while (read(m_wakeFd, &count, sizeof count) > 0) { }
            unsigned long ticket = 0;
            {
                std::lock_guard guard(m_lock);
                if (m_hasNews) {
                    m_text = std::move(m_news);
                    m_news.reset();
                    m_hasNews = false;
                    ticket = m_published;
                }
            }
            if (ticket) {
                TakeOwnership();
                std::lock_guard guard(m_lock);
                m_served = ticket;
                m_lastOwned = m_owner;
                m_servedChanged.notify_all();
            }
        }
    }
}

void ClipboardServer::TakeOwnership()
{
    // The ICCCM wants a real server time for the ownership: an empty append
    // to a property of our window returns one in its PropertyNotify.
    XChangeProperty(m_display, m_window, m_timestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    XIfEvent(m_display, &event, IsPropertyNotifyOf, reinterpret_cast<XPointer>(&m_window));
    m_ownedSince = event.xproperty.time;
    XSetSelectionOwner(m_display, m_clipboard, m_window, m_ownedSince);
    m_owner = XGetSelectionOwner(m_display, m_clipboard) == m_window;
    if (!m_owner)
        LOG(WARNING) << "clipboard: could not take the CLIPBOARD selection";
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
    bool current = request.time == CurrentTime || request.time >= m_ownedSince;
    if (m_owner && request.selection == m_clipboard && current && request.target != m_multiple
        && WriteTarget(request, property))
        reply.xselection.property = property;
    XErrorTrap trap(m_display); // the requestor may be gone already
    XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    XFlush(m_display);
}

bool ClipboardServer::WriteTarget(const XSelectionRequestEvent& request, Atom property)
{
    XErrorTrap trap(m_display);
    if (request.target == m_targets) {
        Atom targets[] = { m_targets, m_timestamp, m_utf8, m_textAtom, XA_STRING };
        int count = m_text ? 5 : 2;
        XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(targets), count);
    } else if (request.target == m_timestamp) {
        long stamp = static_cast<long>(m_ownedSince);
        XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&stamp), 1);
    } else if (m_text
        && (request.target == m_utf8 || request.target == m_textAtom || request.target == XA_STRING)) {
        std::string bytes = request.target == XA_STRING ? ToLatin1(*m_text) : *m_text;
        long limit = XExtendedMaxRequestSize(m_display) ? XExtendedMaxRequestSize(m_display)
                                                        : XMaxRequestSize(m_display);
        if (static_cast<long>(bytes.size()) > limit * 4 - 256)
            return false; // would need an INCR transfer
        Atom type = request.target == XA_STRING ? XA_STRING : m_utf8;
        XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } else {
        return false;
    }
    return !trap.Failed();
}

} // namespace winx
