/*
 * Keeps each window class under its name behind one mutex and hands out copies, and a name already
 * taken keeps its first registration.
 */
#include "platform/window/WindowClassTable.h"

namespace winx {

WindowClassTable& WindowClassTable::Instance()
{
    // Never deleted, so threads still running while the process exits can go on using it.
    static WindowClassTable* table = new WindowClassTable;
    return *table;
}

ATOM WindowClassTable::Register(const WNDCLASSW& wc)
{
    std::lock_guard guard(m_lock);
    // Map nodes do not move on a rehash, so the name pointer set below stays valid, also in the
    // copies from Find.
    auto [where, added] = m_classes.emplace(std::u16string(wc.lpszClassName), wc);
    if (!added)
        return 0;
    where->second.lpszClassName = where->first.c_str(); // keep the name alive with the entry
    return m_nextAtom++;
}

std::optional<WNDCLASSW> WindowClassTable::Find(const std::u16string& name)
{
    std::lock_guard guard(m_lock);
    auto found = m_classes.find(name);
    if (found == m_classes.end())
        return std::nullopt;
    return found->second;
}

} // namespace winx
