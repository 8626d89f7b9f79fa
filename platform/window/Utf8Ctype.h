// Xlib picks the text encoding of an input method from the process's
// LC_CTYPE when the method is opened (XSetLocaleModifiers, XOpenIM, the
// instantiate callbacks), and under the classic "C" locale a server's
// committed Chinese text arrives empty. The rest of the program keeps the
// classic locale, so LC_CTYPE alone is switched to a UTF-8 locale only for
// the duration of those calls; the method keeps the UTF-8 encoding it was
// opened with. The locale is the environment's when that is UTF-8 (its
// compose table applies), else C.UTF-8, else en_US.UTF-8.
#pragma once

#include <string>

namespace winx {

class Utf8Ctype {
public:
    Utf8Ctype();
    ~Utf8Ctype();
    Utf8Ctype(const Utf8Ctype&) = delete;
    Utf8Ctype& operator=(const Utf8Ctype&) = delete;

    // False when no UTF-8 locale is installed (the locale then stays as it
    // was and no input method should be opened).
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace winx
