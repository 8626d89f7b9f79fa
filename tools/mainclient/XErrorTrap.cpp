/*
 * Counts X errors in one process-wide counter; a trap compares its value at construction with the
 * value after a sync.
 */
#include "tools/mainclient/XErrorTrap.h"

#include <atomic>

namespace mainclient {
namespace {

std::atomic<unsigned long> g_errorCount { 0 };

int CountError(Display*, XErrorEvent*)
{
    ++g_errorCount;
    return 0;
}

} // namespace

void XErrorTrap::InstallHandler()
{
    XSetErrorHandler(CountError);
}

XErrorTrap::XErrorTrap(Display* display)
    : m_display(display)
{
    InstallHandler();
    // Brings in errors of earlier requests first, so they aren't blamed on this trap.
    XSync(m_display, False);
    m_errorsBefore = g_errorCount;
}

bool XErrorTrap::Failed()
{
    XSync(m_display, False);
    return g_errorCount != m_errorsBefore;
}

} // namespace mainclient
