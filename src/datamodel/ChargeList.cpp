#include "datamodel/ChargeList.h"

#include "datamodel/Charge.h"

#include <algorithm>

CChargeList::CChargeList() = default;

CChargeList::~CChargeList()
{
    DeleteAll();
}

CCharge* CChargeList::AddTail(std::unique_ptr<CCharge> charge)
{
    if (charge == nullptr) {
        return nullptr;
    }
    m_items.push_back(std::move(charge));
    return m_items.back().get();
}

CCharge* CChargeList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(index)].get();
}

int CChargeList::Find(const CCharge* charge) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [charge](const std::unique_ptr<CCharge>& c) { return c.get() == charge; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

std::unique_ptr<CCharge> CChargeList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    const auto it = m_items.begin() + index;
    std::unique_ptr<CCharge> charge = std::move(*it);
    m_items.erase(it);
    if (m_current == charge.get()) {
        m_current = nullptr;
    }
    return charge;
}

std::unique_ptr<CCharge> CChargeList::Remove(const CCharge* charge)
{
    return RemoveAt(Find(charge));
}

void CChargeList::DeleteAll()
{
    if (m_current != nullptr && Find(m_current) >= 0) {
        m_current = nullptr;
    }
    m_items.clear();
}
