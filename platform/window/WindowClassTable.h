// The registered window classes of the process, by name. One registration
// serves every later window of the class, on any thread.
#pragma once

#include "platform/window/WinTypes.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace winx {

class WindowClassTable {
public:
    static WindowClassTable& Instance();

    // The new class's atom, or 0 when the name is taken.
    ATOM Register(const WNDCLASSW& wc);
    std::optional<WNDCLASSW> Find(const std::u16string& name);

private:
    std::mutex m_lock;
    std::unordered_map<std::u16string, WNDCLASSW> m_classes;
    ATOM m_nextAtom = 0xC000; // the range Win32 gives registered classes
};

} // namespace winx
