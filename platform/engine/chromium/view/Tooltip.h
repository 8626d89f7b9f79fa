// When a browser's title tooltip shows: the page reports the title under
// the pointer as it changes; after the pointer has rested on it for the
// delay (as desktop browsers wait, about half a second) the tip opens in a
// TooltipWindow below the pointer. A new text replaces it, an empty one,
// the pointer leaving the window, a button or a key closes it; the same
// title then waits for the pointer to move onto another one. Engine UI
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TooltipWindow;

class Tooltip {
public:
    static constexpr int kDelayMs = 500;

    explicit Tooltip(int delayMs = kDelayMs);
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    void SetText(const std::string& text);
    // Where the pointer is on the screen, for where the tip opens.
    void PointerAt(int screenX, int screenY);
    void Hide();
    // The open tip's window, or 0.
    unsigned long Window() const;

private:
    void Open(uint64_t generation);

    const int m_delayMs;
    std::string m_text;
    int m_x = 0;
    int m_y = 0;
    uint64_t m_generation = 0;
    std::unique_ptr<TooltipWindow> m_window;
    std::shared_ptr<Tooltip*> m_self; // what delayed tasks find, null once gone
};
