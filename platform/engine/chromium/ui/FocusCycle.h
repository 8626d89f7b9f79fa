// The order in which Tab and Shift+Tab walk the controls of one of the
// layer's own windows, wrapping at both ends, and which control has the
// focus now. Pure state, no window.
#pragma once

#include <cstddef>
#include <vector>

template<typename Control> class FocusCycle {
public:
    FocusCycle(std::vector<Control> order, Control initial)
        : m_order(std::move(order))
    {
        Set(initial);
    }

    Control Current() const { return m_order.empty() ? Control {} : m_order[m_index]; }
    void Next()
    {
        if (!m_order.empty())
            m_index = (m_index + 1) % m_order.size();
    }
    void Previous()
    {
        if (!m_order.empty())
            m_index = (m_index + m_order.size() - 1) % m_order.size();
    }
    // Tab walks on, Shift+Tab back.
    void Tab(bool shiftHeld)
    {
        if (shiftHeld)
            Previous();
        else
            Next();
    }
    // False (and no change) for a control that is not in the order.
    bool Set(Control control)
    {
        for (size_t i = 0; i < m_order.size(); ++i)
            if (m_order[i] == control) {
                m_index = i;
                return true;
            }
        return false;
    }

private:
    std::vector<Control> m_order;
    size_t m_index = 0;
};
