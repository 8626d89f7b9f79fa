// The layer's CefMenuModel: labelled command items and separators.
#pragma once

#include "platform/engine/CefClient.h"

#include <vector>

// An append-only list of menu entries: a position keeps its meaning until Clear empties the list.
class MenuModel : public CefMenuModel {
public:
    bool Clear() override;
    size_t GetCount() override;
    bool AddSeparator() override;
    bool AddItem(int command_id, const CefString& label) override;
    int GetCommandIdAt(size_t index) override;
    CefString GetLabelAt(size_t index) override;

private:
    struct Item {
        int commandId; // -1: separator
        CefString label;
    };
    // Separators take a position too, so item, separator, item puts the second item at index 2.
    std::vector<Item> m_items;
    IMPLEMENT_REFCOUNTING(MenuModel);
};
