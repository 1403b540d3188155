#include "datamodel/KeyValueList.h"

#include "datamodel/DataManager.h"
#include "datamodel/QueryArgs.h"

#include <algorithm>

CKeyValueList::~CKeyValueList()
{
    DeleteAll();
}

CKeyValue* CKeyValueList::AddTail(std::unique_ptr<CKeyValue> entry)
{
    if (!entry) {
        return nullptr;
    }
    m_items.push_back(std::move(entry));
    return m_items.back().get();
}

CKeyValue* CKeyValueList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)].get();
}

int CKeyValueList::Find(const CKeyValue* entry) const
{
    if (entry == nullptr) {
        return -1;
    }
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [entry](const auto& item) { return item.get() == entry; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

std::unique_ptr<CKeyValue> CKeyValueList::Remove(const CKeyValue* entry)
{
    return RemoveAt(Find(entry));
}

std::unique_ptr<CKeyValue> CKeyValueList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    std::unique_ptr<CKeyValue> entry = std::move(*it);
    m_items.erase(it);
    // Once it has left the list the list can no longer vouch for it.
    if (m_current == entry.get()) {
        m_current = nullptr;
    }
    return entry;
}

void CKeyValueList::DeleteAll()
{
    m_current = nullptr;
    m_items.clear();
}

bool CKeyValueList::SetCurrent(CKeyValue* entry)
{
    if (entry != nullptr && Find(entry) < 0) {
        return false;
    }
    m_current = entry;
    return true;
}

HRESULT CKeyValueList::LoadPickList(CDataManager& manager, int category, CKeyValueList& list)
{
    return manager.LoadPickList(category, list);
}

HRESULT CKeyValueList::LoadCategoryRange(CDataManager& manager, std::span<CKeyValueList* const> lists, int lowCategory,
                                         int highCategory)
{
    PickListQueryArgs args;
    args.queryName = QStringLiteral("qKVListsByCatRange");
    args.lowCategory = lowCategory;
    args.highCategory = highCategory;
    return manager.ExecuteNamedListQuery(args, lists);
}
