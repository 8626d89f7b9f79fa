/*
 * Opens a tip one delay after a text is set, unless a hide or another text comes in between.
 * SetText posts a task carrying the current m_generation; Hide raises that number, so Open acts
 * only for the latest text.
 */
#include "platform/engine/chromium/view/Tooltip.h"

#include "platform/engine/CefTask.h"
#include "platform/engine/chromium/view/TooltipWindow.h"
#include "platform/engine/ClosureTask.h"

Tooltip::Tooltip(int delayMs)
    : m_delayMs(delayMs)
    , m_self(std::make_shared<Tooltip*>(this))
{
}

Tooltip::~Tooltip()
{
    *m_self = nullptr;
}

void Tooltip::SetText(const std::string& text)
{
    Hide();
    m_text = text;
    if (m_text.empty())
        return;
    uint64_t generation = m_generation;
    // The task holds only a weak pointer, so it does nothing once the Tooltip is gone.
    std::weak_ptr<Tooltip*> self = m_self;
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, generation] {
        if (auto tooltip = self.lock(); tooltip && *tooltip)
            (*tooltip)->Open(generation);
    }),
        m_delayMs);
}

void Tooltip::PointerAt(int screenX, int screenY)
{
    // A tip already open stays put; only the next Open reads these.
    m_x = screenX;
    m_y = screenY;
}

void Tooltip::Hide()
{
    ++m_generation; // a tip still waiting for its delay stays shut
    m_window.reset();
}

unsigned long Tooltip::Window() const
{
    return m_window ? m_window->Window() : 0;
}

void Tooltip::Open(uint64_t generation)
{
    if (generation != m_generation || m_text.empty())
        return;
    m_window = std::make_unique<TooltipWindow>(m_text, m_x, m_y);
}
