#include "datamodel/EntityRelList.h"

#include "datamodel/DataManager.h"
#include "platform/MessageSink.h"

#include <algorithm>

CEntityRelList::~CEntityRelList()
{
    DeleteAll();
}

CEntityRel* CEntityRelList::AddTail(std::unique_ptr<CEntityRel> relation)
{
    if (!relation) {
        return nullptr;
    }
    m_items.push_back(std::move(relation));
    return m_items.back().get();
}

CEntityRel* CEntityRelList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)].get();
}

int CEntityRelList::Find(const CEntityRel* relation) const
{
    if (relation == nullptr) {
        return -1;
    }
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [relation](const auto& item) { return item.get() == relation; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

std::unique_ptr<CEntityRel> CEntityRelList::Remove(const CEntityRel* relation)
{
    return RemoveAt(Find(relation));
}

std::unique_ptr<CEntityRel> CEntityRelList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    std::unique_ptr<CEntityRel> relation = std::move(*it);
    m_items.erase(it);
    // Once it has left the list the list can no longer vouch for it.
    if (m_current == relation.get()) {
        m_current = nullptr;
    }
    return relation;
}

void CEntityRelList::DeleteAll()
{
    m_current = nullptr;
    m_items.clear();
}

bool CEntityRelList::SetCurrent(CEntityRel* relation)
{
    if (relation != nullptr && Find(relation) < 0) {
        return false;
    }
    m_current = relation;
    return true;
}

HRESULT CEntityRelList::LoadByQuery(const EntityQueryArgs& args, CDataManager& manager, CEntityRelList& list)
{
    const HRESULT hr = manager.ExecuteNamedQuery(args, KindEntityRel, list);
    if (FAILED(hr)) {
        pellix::ShowMessage(QStringLiteral("Unable to load relationship's for entity."), QStringLiteral("Error"),
                            MB_ICONWARNING);
    }
    return hr;
}
