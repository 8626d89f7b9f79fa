/*
 * Stores menu entries in the order they are added and reads them back by position.
 */
#include "platform/engine/MenuModel.h"

CefRefPtr<CefMenuModel> CefMenuModel::Create()
{
    return new MenuModel();
}

bool MenuModel::Clear()
{
    m_items.clear();
    return true;
}

size_t MenuModel::GetCount()
{
    return m_items.size();
}

bool MenuModel::AddSeparator()
{
    m_items.push_back({ -1, CefString() });
    return true;
}

bool MenuModel::AddItem(int command_id, const CefString& label)
{
    m_items.push_back({ command_id, label });
    return true;
}

// Gives -1 both for a separator and for an index past the end; GetCount tells the two apart.
int MenuModel::GetCommandIdAt(size_t index)
{
    return index < m_items.size() ? m_items[index].commandId : -1;
}

CefString MenuModel::GetLabelAt(size_t index)
{
    return index < m_items.size() ? m_items[index].label : CefString();
}
