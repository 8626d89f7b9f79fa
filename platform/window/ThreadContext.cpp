/*
 * Keeps one context per thread in a process-wide registry and gives each its queue, eventfd and
 * lazily opened X connection. The owner reaches its context through a thread-local holder, other
 * threads through ForThread; either may create it, and both get the same object. A post appends
 * under the queue lock and then signals the eventfd, whose count the owner clears with DrainWake.
 * At thread exit the holder drops the registry's reference and its own, and the connection closes
 * with the last one.
 */
#include "platform/window/ThreadContext.h"

#include "platform/window/WinApi.h"
#include "platform/window/WindowTable.h"
#include "platform/window/XConnect.h"
#include "platform/window/XErrorTrap.h"
#include "platform/window/XInputMethod.h"

#include <X11/XKBlib.h>
#include <glog/logging.h>

#include <string>
#include <unordered_map>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winx {

namespace {

// Thread id -> context. Never destroyed: threads may still post while the
// process exits.
struct Registry {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<ThreadContext>> contexts;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// Ids are kernel thread ids, which Linux lists as directories under /proc/self/task, so an id from
// another process fails the stat.
bool ThreadOfThisProcess(DWORD threadId)
{
    struct stat info;
    std::string path = "/proc/self/task/" + std::to_string(threadId);
    return threadId != 0 && stat(path.c_str(), &info) == 0;
}

// Ties a context to its thread's life: at thread exit the connection closes
// and the thread's windows leave the table.
struct ThreadHolder {
    std::shared_ptr<ThreadContext> context;
    ~ThreadHolder()
    {
        if (!context)
            return;
        // Windows go first, while the context and its connection still exist. The context member
        // is released after this body, so if it is the last reference the X connection closes with
        // the registry unlocked.
        WindowTable::Instance().RemoveThreadWindows(context->ThreadId());
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        registry.contexts.erase(context->ThreadId());
    }
};

thread_local ThreadHolder t_holder;

} // namespace

ThreadContext::ThreadContext(DWORD threadId)
    : m_threadId(threadId)
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    PCHECK(m_wakeFd >= 0) << "eventfd for a thread's message queue";
}

ThreadContext::~ThreadContext()
{
    m_inputMethod.reset(); // before its connection closes
    if (m_display)
        XCloseDisplay(m_display);
    close(m_wakeFd);
}

ThreadContext& ThreadContext::Current()
{
    if (!t_holder.context) {
        DWORD id = GetCurrentThreadId();
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        // A post may have created the context already; reusing the slot keeps the messages queued
        // in it.
        auto& slot = registry.contexts[id];
        if (!slot)
            slot = std::make_shared<ThreadContext>(id);
        t_holder.context = slot;
    }
    return *t_holder.context;
}

std::shared_ptr<ThreadContext> ThreadContext::ForThread(DWORD threadId)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto found = registry.contexts.find(threadId);
    if (found != registry.contexts.end())
        return found->second;
    if (!ThreadOfThisProcess(threadId))
        return nullptr;
    auto context = std::make_shared<ThreadContext>(threadId);
    registry.contexts.emplace(threadId, context);
    return context;
}

Display* ThreadContext::GetDisplay()
{
    // A failed open is remembered and not retried, but each later call sets the error again.
    if (m_display || m_displayFailed) {
        if (!m_display)
            SetLastError(ERROR_DISPLAY_UNAVAILABLE);
        return m_display;
    }
    XErrorTrap::InstallHandlers();
    m_display = OpenXDisplay();
    if (!m_display) {
        m_displayFailed = true;
        const char* name = getenv("DISPLAY");
        LOG(ERROR) << "cannot open X display '" << (name ? name : "") << "' (is DISPLAY set?)";
        SetLastError(ERROR_DISPLAY_UNAVAILABLE);
        return nullptr;
    }
    m_atoms.wmProtocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_atoms.wmDeleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    m_atoms.wmState = XInternAtom(m_display, "WM_STATE", False);
    m_atoms.netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
    m_atoms.utf8String = XInternAtom(m_display, "UTF8_STRING", False);
    // A held key then repeats as presses alone, which KeyboardState tells
    // apart, instead of release-press pairs.
    XkbSetDetectableAutoRepeat(m_display, True, nullptr);
    return m_display;
}

XInputMethod* ThreadContext::EnsureInputMethod()
{
    if (!m_inputMethod && GetDisplay())
        m_inputMethod = std::make_unique<XInputMethod>(m_display);
    return m_inputMethod.get();
}

void ThreadContext::Post(const MSG& msg, bool wake)
{
    {
        // The message is queued before the signal is written, so the wake-up cannot run ahead of
        // it.
        std::lock_guard guard(m_lock);
        m_queue.push_back(msg);
    }
    if (!wake)
        return;
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written; // a full counter already wakes the owner
}

void ThreadContext::PushFront(const MSG& msg)
{
    std::lock_guard guard(m_lock);
    m_queue.push_front(msg);
}

// Scans from the oldest and leaves what does not match in its place: a filter of 0x200 to 0x209
// passes over a key message 0x100, which stays queued. An hwnd of 0 matches any window, and 0 for
// both bounds any message. With remove false the match stays queued too. out is written only on a
// match.
bool ThreadContext::Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard guard(m_lock);
    bool anyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (hwnd != 0 && it->hwnd != hwnd)
            continue;
        // WM_QUIT passes every range filter, as on Win32.
        if (!anyMessage && it->message != WM_QUIT && (it->message < filterMin || it->message > filterMax))
            continue;
        *out = *it;
        if (remove)
            m_queue.erase(it);
        return true;
    }
    return false;
}

bool ThreadContext::HasMessages()
{
    std::lock_guard guard(m_lock);
    return !m_queue.empty();
}

// Clear the count before looking at the queue: done after an empty look, it could swallow the
// signal of a message posted in between. The descriptor is non-blocking, so a count of 0 returns
// at once.
void ThreadContext::DrainWake()
{
    // One read takes the whole count of a (non-semaphore) eventfd and clears it.
    uint64_t count;
    [[maybe_unused]] const ssize_t taken = read(m_wakeFd, &count, sizeof count);
}

} // namespace winx
